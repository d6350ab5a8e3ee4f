list(APPEND VELMORA_SOURCES
  TextLinkView.cpp
  WindowChrome.cpp
  Widgets.cpp
)
