list(APPEND VELMORA_SOURCES
  ArrowScrollerView.cpp
  DragBoxView.cpp
  DragImages.cpp
  KeyboardEventHandler.cpp
  MouseEventHandler.cpp
  PointerWarp.cpp
  RackContentView.cpp
  Slider.cpp
  TextLinkView.cpp
  WindowChrome.cpp
  Widgets.cpp
  XYPadView.cpp
)
