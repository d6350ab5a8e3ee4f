list(APPEND VELMORA_SOURCES
  ArrowScrollerView.cpp
  DragImages.cpp
  KeyboardEventHandler.cpp
  MouseEventHandler.cpp
  RackContentView.cpp
  TextLinkView.cpp
  WindowChrome.cpp
  Widgets.cpp
)
