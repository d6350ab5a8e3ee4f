list(APPEND VELMORA_SOURCES
  ArrowScrollerView.cpp
  FindAndReplacePanel.cpp
  MultilineTextField.cpp
  MultilineTextFieldFind.cpp
  RackContentView.cpp
  ScriptMultiLineTextField.cpp
  TextLinkView.cpp
  WindowChrome.cpp
  Widgets.cpp
)
