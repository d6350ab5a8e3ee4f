# The application-level windows: the window tree with its modal and popup
# rules, and the seams of the platform windows, graph port, cursor and key
# bindings that fill it.
list(APPEND VELMORA_SOURCES
  Window.cpp
  WindowServices.cpp
)
