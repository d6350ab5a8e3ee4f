list(APPEND VELMORA_SOURCES
  TextLinkViewTest.cpp
  WindowChromeTest.cpp
  ../platform/surface/MemorySurface.cpp
  ../platform/windows/WindowTestSupport.cpp
  ../skins/SkinTestSupport.cpp
  ../support/GoldenImage.cpp
  ../support/ViewRig.cpp
)
