list(APPEND VELMORA_SOURCES
  MultiSendDspDevice.cpp
  PlayerInstrument.cpp
  PlayerInstrumentGlobalProperties.cpp
  PlayerInstrumentPhrase.cpp
  PlayerInstrumentSampleGenerator.cpp
  PlayerNoteColumn.cpp
  PlayerNoteColumnPool.cpp
  PlayerSample.cpp
  PlayerSampleChannel.cpp
  PlayerSampleModulationDevices.cpp
  PlayerSampleModulationProcessor.cpp
  PlayerSampleModulationProcessors.cpp
  PlayerSampleModulationSet.cpp
  PlayerTrackNoteColumnPlayer.cpp
  SampleDspDeviceChain.cpp
  SampleMixerDspDevice.cpp
)
