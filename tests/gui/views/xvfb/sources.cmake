list(APPEND VELMORA_SOURCES
  ../../platform/windows/WindowTestSupport.cpp
  ../../platform/surface/MemorySurface.cpp
  ../../platform/x11/xvfb/X11TestSupport.cpp
  ../../skins/SkinTestSupport.cpp
  ../../support/GoldenImage.cpp
  BasicViewsXvfbTest.cpp
  ControlsXvfbTest.cpp
  ResizeSeparatorXvfbTest.cpp
  NotificationXvfbTest.cpp
  ScrollerXvfbTest.cpp
  TextFieldXvfbTest.cpp
  TextFieldWindowXvfbTest.cpp
  ViewsXvfbTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  ../../platform/x11/xvfb/X11TestSupport.cpp
  BasicViewsXvfbTest.cpp
  ResizeSeparatorXvfbTest.cpp
  ScrollerXvfbTest.cpp
  TextFieldXvfbTest.cpp
  TextFieldWindowXvfbTest.cpp
  ViewsXvfbTest.cpp
)
