list(APPEND VELMORA_SOURCES
  ../../../gui/platform/windows/WindowTestSupport.cpp
  ../../../gui/platform/surface/MemorySurface.cpp
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  ../../../gui/skins/SkinTestSupport.cpp
  ../../../gui/support/GoldenImage.cpp
  ../../../model/devices/DeviceTestSupport.cpp
  ../../../model/devices/ChainTestSupport.cpp
  DeviceEditorsXvfbTest.cpp
  FormulaEditorXvfbTest.cpp
  ../../../files/audio/AudioTestTools.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  DeviceEditorsXvfbTest.cpp
  FormulaEditorXvfbTest.cpp
)
