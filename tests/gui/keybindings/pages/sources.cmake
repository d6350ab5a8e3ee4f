list(APPEND VELMORA_SOURCES
  KeyboardConfigsViewTest.cpp
  ../../platform/surface/MemorySurface.cpp
  ../../platform/windows/WindowTestSupport.cpp
  ../../skins/SkinTestSupport.cpp
  ../../support/GoldenImage.cpp
  ../../support/ViewRig.cpp
)
