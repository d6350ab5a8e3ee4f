# The GUI's input: the key value, key and mouse events aimed at windows, the
# key-state table, and the GUI preferences they read.
list(APPEND VELMORA_SOURCES
  KeyStateTable.cpp
  KeyboardKey.cpp
)
