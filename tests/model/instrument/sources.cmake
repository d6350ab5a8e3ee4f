# The document core's test environment (running foundation and registries).
list(APPEND VELMORA_SOURCES
  MacroParameterTest.cpp
  NoteScaleTest.cpp
  ../../document/DocumentTestSupport.cpp
)
# Samples and their data, files and references, slices and the instrument
# that holds them; the WAV and FLAC files of the audio file tests, and the
# message recorder of the device tests.
list(APPEND VELMORA_SOURCES
  InstrumentRootTest.cpp
  InstrumentTest.cpp
  InstrumentTestSupport.cpp
  SampleDataTest.cpp
  SampleFileReferenceTest.cpp
  SampleSliceTest.cpp
  SliceConcurrencyTest.cpp
  SampleTest.cpp
  ../../files/audio/AudioTestTools.cpp
  ../devices/DeviceTestSupport.cpp
)
# Modulation sets and the samples' effect chains, with the track chains'
# test song and devices.
list(APPEND VELMORA_SOURCES
  SampleChainTestSupport.cpp
  SampleFilterDeviceChainTest.cpp
  SampleModulationSetTest.cpp
  ModulationValueConvertersTest.cpp
  SampleModulationDevicesTest.cpp
  SampleModulationDeviceTypesTest.cpp
  SampleCompatibilityModulationDeviceTest.cpp
  ModulationStateConcurrencyTest.cpp
  ../devices/ChainTestSupport.cpp
  ../devices/TrackTestSupport.cpp
)
# The sample generator's edits and the keyzone map; the global properties
# and the macros mapped into the sets and chains.
list(APPEND VELMORA_SOURCES
  InstrumentMacroTest.cpp
  InstrumentUpgradePassesTest.cpp
  SampleGeneratorListsTest.cpp
  SampleGeneratorTest.cpp
  SampleSplitMapTest.cpp
)
# Phrases, their map and the slice markers that keep them playing the
# same slices.
list(APPEND VELMORA_SOURCES
  PhraseMapTest.cpp
  PhraseTest.cpp
  SliceMarkerEditTest.cpp
)
# The song with real instruments: hidden instruments, selections, notes.
list(APPEND VELMORA_SOURCES
  SongInstrumentTest.cpp
)
# The song's MIDI mapper following the mappings of tracks and instruments.
list(APPEND VELMORA_SOURCES
  MidiMapperTrackingTest.cpp
)
# The song's instrument inserts, deletes and replaces, and the plug-in
# generator's aliases; the generator with plug-ins of the fake host.
list(APPEND VELMORA_SOURCES
  InstrumentPluginGeneratorTest.cpp
  SongDeviceOperationsTest.cpp
  SongInstrumentEditsTest.cpp
  ../../hosting/support/FakeAudioPlugin.cpp
)
# The MIDI generator and input with the song's routing, against devices
# of the test handed to a running MIDI layer.
list(APPEND VELMORA_SOURCES
  InstrumentMidiTest.cpp
)
