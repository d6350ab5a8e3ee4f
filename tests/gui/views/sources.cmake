list(APPEND VELMORA_SOURCES
  BackgroundViewTest.cpp
  BaseViewsPrefsTest.cpp
  MainFrameViewTest.cpp
  MenuEntryTest.cpp
  NodeListPresetTest.cpp
  RackViewTest.cpp
  TextViewTest.cpp
  LinkedViewValueTest.cpp
  ViewInputTest.cpp
  ViewTreeTest.cpp
  ViewWindowTest.cpp
  ../platform/surface/MemorySurface.cpp
  ../platform/windows/WindowTestSupport.cpp
  ../support/GoldenImage.cpp
  ../support/ViewRig.cpp
)
