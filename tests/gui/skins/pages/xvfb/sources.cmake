list(APPEND VELMORA_SOURCES
  ../../../platform/windows/WindowTestSupport.cpp
  ../../../platform/surface/MemorySurface.cpp
  ../../../platform/x11/xvfb/X11TestSupport.cpp
  ../../SkinTestSupport.cpp
  ../../../support/GoldenImage.cpp
  ThemePageXvfbTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  ../../../platform/x11/xvfb/X11TestSupport.cpp
  ThemePageXvfbTest.cpp
)
