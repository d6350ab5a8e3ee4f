list(APPEND VELMORA_SOURCES
  BaseViewsPrefsTest.cpp
  DynamicLayoutViewTest.cpp
  MainFrameViewTest.cpp
  MenuEntryTest.cpp
  NodeListPresetTest.cpp
  LinkedViewValueTest.cpp
  SlideableViewTest.cpp
  SwitchableViewTest.cpp
  ViewInputTest.cpp
  ViewTreeTest.cpp
  ViewWindowTest.cpp
  ../platform/surface/MemorySurface.cpp
  ../platform/windows/WindowTestSupport.cpp
  ../support/GoldenImage.cpp
  ../support/ViewRig.cpp
)
