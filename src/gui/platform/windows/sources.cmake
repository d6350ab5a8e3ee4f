# The application-level windows: the window tree with its modal and popup
# rules, and the seams of the platform windows, graph port, cursor and key
# bindings that fill it, and the GUI preferences.
list(APPEND VELMORA_SOURCES
  GraphPortPrefs.cpp
  Window.cpp
  WindowServices.cpp
)
