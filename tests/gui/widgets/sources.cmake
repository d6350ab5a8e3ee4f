list(APPEND VELMORA_SOURCES
  ChooserTest.cpp
  DragAndDropTest.cpp
  KeyboardEventHandlerTest.cpp
  MouseEventHandlerTest.cpp
  MultilineTextFieldTest.cpp
  RackContentViewTest.cpp
  ScriptMultiLineTextFieldTest.cpp
  SwitchButtonTest.cpp
  TextLinkViewTest.cpp
  ValueBoxTest.cpp
  WindowChromeTest.cpp
  ../platform/surface/MemorySurface.cpp
  ../platform/windows/WindowTestSupport.cpp
  ../skins/SkinTestSupport.cpp
  ../support/GoldenImage.cpp
  ../support/ViewRig.cpp
)
