list(APPEND VELMORA_SOURCES
  ArrowScrollerView.cpp
  DragBoxView.cpp
  DragImages.cpp
  KeyboardEventHandler.cpp
  MouseEventHandler.cpp
  PointerWarp.cpp
  RackContentView.cpp
  Slider.cpp
  SwitchButton.cpp
  TextLinkView.cpp
  ValueBox.cpp
  ValueDragger.cpp
  WindowChrome.cpp
  Widgets.cpp
  XYPadView.cpp
)
