list(APPEND VELMORA_SOURCES
  MultiSendDspDevice.cpp
  PlayerInstrument.cpp
  SampleDspDeviceChain.cpp
  SampleMixerDspDevice.cpp
)
