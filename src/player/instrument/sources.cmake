list(APPEND VELMORA_SOURCES
  MultiSendDspDevice.cpp
  SampleDspDeviceChain.cpp
  SampleMixerDspDevice.cpp
  PlayerInstrument.cpp
)
