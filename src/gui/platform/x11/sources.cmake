# Sources with X headers compile alone: those define common words as macros.
list(APPEND VELMORA_SOURCES
  CursorFile.cpp
  CursorImpl.cpp
  DragSource.cpp
  DropTarget.cpp
  KeyTables.cpp
  KeyboardHandler.cpp
  MessageLoop.cpp
  WindowGlue.cpp
  WindowImplX11.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  CursorImpl.cpp
  DragSource.cpp
  DropTarget.cpp
  KeyboardHandler.cpp
  MessageLoop.cpp
  WindowGlue.cpp
  WindowImplX11.cpp
)
