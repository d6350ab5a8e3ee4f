list(APPEND VELMORA_SOURCES
  ../TimeDynamicsEngineTest.cpp
  ../../../files/audio/AudioTestTools.cpp
  ../../../devices/compatibility/CompatibilityTestSupport.cpp
  ../../../model/devices/DeviceTestSupport.cpp
  ../../../model/devices/ChainTestSupport.cpp
  ../../../model/devices/SongTestSupport.cpp
  ../../../model/devices/TrackTestSupport.cpp
  ../../../hosting/support/FakeAudioPlugin.cpp
  ../../../gui/platform/surface/MemorySurface.cpp
  ../../../gui/platform/windows/WindowTestSupport.cpp
  ../../../gui/skins/SkinTestSupport.cpp
  ../../../gui/support/GoldenImage.cpp
  ../../../gui/support/ViewRig.cpp
)
