list(APPEND VELMORA_SOURCES
  ModulationGraphContext.cpp
  MultiSendDspDevice.cpp
  PlayerInstrument.cpp
  PlayerInstrumentGlobalProperties.cpp
  PlayerInstrumentMidiGenerator.cpp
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
  PlayerVoiceFilterLanes.cpp
  SampleDspDeviceChain.cpp
  SampleMixerDspDevice.cpp
)
# The audio side every meta device builds on: the link mirrors and the
# writes into other devices' parameters, below the built-in meta devices
# and the script devices.
list(APPEND VELMORA_SOURCES MetaDspDevice.cpp)
