list(APPEND VELMORA_SOURCES
  DspDeviceTest.cpp
  DspDeviceTestSupport.cpp
  PlayerDspDeviceChainTest.cpp
  TrackMixerDspDeviceTest.cpp
)
