list(APPEND VELMORA_SOURCES
  ArrowScrollerView.cpp
  Chooser.cpp
  DragImages.cpp
  KeyboardEventHandler.cpp
  MouseEventHandler.cpp
  RackContentView.cpp
  SidebarChooser.cpp
  TextLinkView.cpp
  WindowChrome.cpp
  Widgets.cpp
)
