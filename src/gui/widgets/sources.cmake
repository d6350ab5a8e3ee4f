list(APPEND VELMORA_SOURCES
  ArrowScrollerView.cpp
  PixelTimeConverter.cpp
  ProgressBar.cpp
  ProgressDialog.cpp
  RackContentView.cpp
  RulerView.cpp
  TextLinkView.cpp
  WindowChrome.cpp
  Widgets.cpp
)
