list(APPEND VELMORA_SOURCES
  ArrowScrollerView.cpp
  DragImages.cpp
  KeyboardEventHandler.cpp
  MouseEventHandler.cpp
  RackContentView.cpp
  SwitchButton.cpp
  TextLinkView.cpp
  ValueBox.cpp
  ValueDragger.cpp
  WindowChrome.cpp
  Widgets.cpp
)
