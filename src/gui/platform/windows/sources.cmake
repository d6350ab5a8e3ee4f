# The application-level windows: the window tree with its modal and popup
# rules, and the seams of the platform windows, graph port, cursor and key
# bindings that fill it, and the GUI preferences. Also the pixel-copy
# surface's text and mask loading, which ask the graph port for fonts and
# bitmaps, and the input events' constructors, whose weak window links need
# the whole window.
list(APPEND VELMORA_SOURCES
  GraphPortPrefs.cpp
  InputEvents.cpp
  SurfaceText.cpp
  Window.cpp
  WindowServices.cpp
)
