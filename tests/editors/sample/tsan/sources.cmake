list(APPEND VELMORA_SOURCES
  ../SampleWavePreviewTest.cpp
  ../SampleEditorTestSupport.cpp
  ../../../document/DocumentTestSupport.cpp
  ../../../model/devices/DeviceTestSupport.cpp
  ../../../model/devices/ChainTestSupport.cpp
  ../../../model/devices/TrackTestSupport.cpp
  ../../../hosting/support/FakeAudioPlugin.cpp
  ../../../files/FileHandlerTestSupport.cpp
  ../../../gui/platform/surface/MemorySurface.cpp
  ../../../gui/platform/windows/WindowTestSupport.cpp
  ../../../gui/skins/SkinTestSupport.cpp
  ../../../gui/support/GoldenImage.cpp
  ../../../gui/support/ViewRig.cpp
)
