list(APPEND VELMORA_SOURCES
  BaseViewsPrefsTest.cpp
  BitmapViewTest.cpp
  ButtonTest.cpp
  ControlTest.cpp
  MainFrameViewTest.cpp
  MenuEntryTest.cpp
  NodeListPresetTest.cpp
  LinkedViewValueTest.cpp
  ViewInputTest.cpp
  ViewTreeTest.cpp
  ViewWindowTest.cpp
  ../platform/surface/MemorySurface.cpp
  ../platform/windows/WindowTestSupport.cpp
  ../skins/SkinTestSupport.cpp
  ../support/GoldenImage.cpp
  ../support/ViewRig.cpp
)
