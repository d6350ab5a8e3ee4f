list(APPEND VELMORA_SOURCES
  DspDeviceTest.cpp
  DspDeviceTestSupport.cpp
  DspDeviceThreadsTest.cpp
  PlayerDspDeviceChainTest.cpp
  TrackMixerDspDeviceTest.cpp
)
