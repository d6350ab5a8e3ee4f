list(APPEND VELMORA_SOURCES
  MultilineTextFieldTest.cpp
  RackContentViewTest.cpp
  ScriptMultiLineTextFieldTest.cpp
  TextLinkViewTest.cpp
  WindowChromeTest.cpp
  ../platform/surface/MemorySurface.cpp
  ../platform/windows/WindowTestSupport.cpp
  ../skins/SkinTestSupport.cpp
  ../support/GoldenImage.cpp
  ../support/ViewRig.cpp
)
