list(APPEND VELMORA_SOURCES
  ../../../gui/platform/windows/WindowTestSupport.cpp
  ../../../gui/platform/surface/MemorySurface.cpp
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  ../../../gui/skins/SkinTestSupport.cpp
  ../../../gui/support/GoldenImage.cpp
  ApplicationWindowsXvfbTest.cpp
  PreferencesKeyboardXvfbTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  ApplicationWindowsXvfbTest.cpp
  PreferencesKeyboardXvfbTest.cpp
)
