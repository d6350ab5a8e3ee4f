list(APPEND VELMORA_SOURCES
  AudioPluginDspDeviceTest.cpp
  AudioPluginDspDeviceThreadsTest.cpp
  DspDeviceTest.cpp
  DspDeviceTestSupport.cpp
  DspDeviceThreadsTest.cpp
  PlayerDspDeviceChainTest.cpp
  TrackMixerDspDeviceTest.cpp
)
