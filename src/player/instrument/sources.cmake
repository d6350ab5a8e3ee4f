list(APPEND VELMORA_SOURCES
  MultiSendDspDevice.cpp
  PlayerInstrument.cpp
  PlayerNoteColumn.cpp
  PlayerSampleChannel.cpp
  PlayerTrackNoteColumnPlayer.cpp
  SampleDspDeviceChain.cpp
  SampleMixerDspDevice.cpp
)
