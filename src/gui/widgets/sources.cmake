list(APPEND VELMORA_SOURCES
  ArrowScrollerView.cpp
  RackContentView.cpp
  TextLinkView.cpp
  WindowChrome.cpp
  Widgets.cpp
)
