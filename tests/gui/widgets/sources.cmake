list(APPEND VELMORA_SOURCES
  DragAndDropTest.cpp
  KeyboardEventHandlerTest.cpp
  MouseEventHandlerTest.cpp
  RackContentViewTest.cpp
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
