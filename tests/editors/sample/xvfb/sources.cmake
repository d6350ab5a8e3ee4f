list(APPEND VELMORA_SOURCES
  ../../../document/DocumentTestSupport.cpp
  ../../../model/devices/DeviceTestSupport.cpp
  ../../../model/devices/ChainTestSupport.cpp
  ../../../model/devices/TrackTestSupport.cpp
  ../../../hosting/support/FakeAudioPlugin.cpp
  ../../../files/FileHandlerTestSupport.cpp
  ../SampleEditorTestSupport.cpp
  ../../../gui/platform/windows/WindowTestSupport.cpp
  ../../../gui/platform/surface/MemorySurface.cpp
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  ../../../gui/skins/SkinTestSupport.cpp
  ../../../gui/support/GoldenImage.cpp
  SampleWaveViewXvfbTest.cpp
  SampleEditorXvfbTest.cpp
  SampleDialogsXvfbTest.cpp
  SampleEditorKeysXvfbTest.cpp
  SampleWaveMouseXvfbTest.cpp
)
list(APPEND VELMORA_UNITY_EXCLUDED
  ../../../gui/platform/x11/xvfb/X11TestSupport.cpp
  SampleWaveViewXvfbTest.cpp
  SampleEditorXvfbTest.cpp
  SampleDialogsXvfbTest.cpp
  SampleEditorKeysXvfbTest.cpp
  SampleWaveMouseXvfbTest.cpp
)
