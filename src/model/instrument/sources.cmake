list(APPEND VELMORA_SOURCES MacroParameter.cpp)
# The instrument root, its sample generator, samples with their data, file
# references, keyzones and slice markers.
list(APPEND VELMORA_SOURCES
  InstrumentModel.cpp
  InstrumentSampleGenerator.cpp
  InstrumentTypes.cpp
  Sample.cpp
  SampleBuffer.cpp
  SampleData.cpp
  InstrumentFileHandler.cpp
  SampleFileReference.cpp
  SampleSliceMarker.cpp
  SampleSplitMapping.cpp
  VelmoraInstrument.cpp
  VelmoraInstrumentSongEdits.cpp
)
# The instrument's other children and the light reader of instrument files.
list(APPEND VELMORA_SOURCES
  InstrumentGlobalProperties.cpp
  InstrumentMacroParameter.cpp
  InstrumentMidiGenerator.cpp
  InstrumentMidiInputProperties.cpp
  InstrumentPhrase.cpp
  InstrumentPhraseGenerator.cpp
  InstrumentPhraseMap.cpp
  InstrumentPluginGenerator.cpp
  NoteScale.cpp
  VelmoraInstrumentMetaData.cpp
)
# Modulation sets with their devices and the devices' value converters, and
# the samples' effect chains.
list(APPEND VELMORA_SOURCES
  ModulationValueConverters.cpp
  SampleCompatibilityModulationDevice.cpp
  SampleEnvelopeModulationDevices.cpp
  SampleLfoModulationDevices.cpp
  SampleModulationDevices.cpp
  SampleFilterDeviceChain.cpp
  SampleModulationDevice.cpp
  SampleModulationSet.cpp
)
# The sample generator's edits and the keyzone map.
list(APPEND VELMORA_SOURCES
  InstrumentSampleGeneratorLists.cpp
  SampleSplitMap.cpp
)
# The corrections of instruments and phrases saved by older versions.
list(APPEND VELMORA_SOURCES InstrumentUpgradePasses.cpp)
