# The X11 display connection, images over shared memory and the screen's
# geometry; compiled alone, as the X headers define common words as macros.
list(APPEND VELMORA_SOURCES
  X11Display.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  X11Display.cpp
)
