list(APPEND VELMORA_SOURCES
  ArrowScrollerView.cpp
  DragImages.cpp
  FindAndReplacePanel.cpp
  KeyboardEventHandler.cpp
  MouseEventHandler.cpp
  MultilineTextField.cpp
  MultilineTextFieldFind.cpp
  RackContentView.cpp
  ScriptMultiLineTextField.cpp
  SwitchButton.cpp
  TextLinkView.cpp
  ValueBox.cpp
  ValueDragger.cpp
  WindowChrome.cpp
  Widgets.cpp
)
