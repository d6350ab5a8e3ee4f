list(APPEND VELMORA_SOURCES
  ../../../platform/windows/WindowTestSupport.cpp
  ../../../platform/surface/MemorySurface.cpp
  ../../../platform/x11/xvfb/X11TestSupport.cpp
  ../../../skins/SkinTestSupport.cpp
  ../../../support/GoldenImage.cpp
  KeyboardPageXvfbTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  ../../../platform/x11/xvfb/X11TestSupport.cpp
  KeyboardPageXvfbTest.cpp
)
