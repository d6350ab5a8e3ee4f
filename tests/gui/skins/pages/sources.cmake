list(APPEND VELMORA_SOURCES
  ConfigsPageFactoriesTest.cpp
  ThemeBrowserTest.cpp
  ThemeConfigsViewTest.cpp
  ../../platform/surface/MemorySurface.cpp
  ../../platform/windows/WindowTestSupport.cpp
  ../SkinTestSupport.cpp
  ../../support/GoldenImage.cpp
  ../../support/ViewRig.cpp
)
