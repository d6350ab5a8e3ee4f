list(APPEND VELMORA_SOURCES
  ArrowScrollerView.cpp
  Chooser.cpp
  DragImages.cpp
  FindAndReplacePanel.cpp
  KeyboardEventHandler.cpp
  MouseEventHandler.cpp
  MultilineTextField.cpp
  MultilineTextFieldFind.cpp
  RackContentView.cpp
  ScriptMultiLineTextField.cpp
  SidebarChooser.cpp
  TextLinkView.cpp
  WindowChrome.cpp
  Widgets.cpp
)
