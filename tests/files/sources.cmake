# The file kinds and their detection, over files the tests make.
list(APPEND VELMORA_SOURCES
  FileKindsTest.cpp
  ../foundation/formats/zip/ZipTestTools.cpp
)
# The document core's test environment, the device model's message and
# dialog recorders, test chains and listed devices.
list(APPEND VELMORA_SOURCES
  ../document/DocumentTestSupport.cpp
  ../model/devices/DeviceTestSupport.cpp
  ../model/devices/ChainTestSupport.cpp
  ../model/devices/TrackTestSupport.cpp
  ../hosting/support/FakeAudioPlugin.cpp
  FileHandlerTestSupport.cpp
)
# The handler's life, its options, names and folders; sample loading and
# its aborts; putting loaded documents in place; the previews.
list(APPEND VELMORA_SOURCES
  FileHandlerTest.cpp
  SampleLoadTest.cpp
  SampleReadingTest.cpp
  MultiSamplePresetsTest.cpp
  SampleFilesTest.cpp
  DeviceChainFilesTest.cpp
  PhraseFilesTest.cpp
  ThemeFilesTest.cpp
  PlaceLoadedTest.cpp
  PreviewCommandsTest.cpp
)
# Zipped instruments and songs, their validation and the load dispatcher.
list(APPEND VELMORA_SOURCES
  ZippedDocumentTestSupport.cpp
  InstrumentFilesTest.cpp
  SongFilesTest.cpp
  LoadDispatcherTest.cpp
)
# Recording a take into a sample.
list(APPEND VELMORA_SOURCES RecordManagerTest.cpp)
# Automatic backups of the song.
list(APPEND VELMORA_SOURCES
  BackupsTest.cpp
)
# Content library bundles and the installed libraries.
list(APPEND VELMORA_SOURCES
  ContentLibrariesTest.cpp
)
# Standard MIDI Files and their import.
list(APPEND VELMORA_SOURCES
  MidiFileTest.cpp
  MidiImporterTest.cpp
)
# The import option dialogs and the MIDI output chooser.
list(APPEND VELMORA_SOURCES
  ImportDialogsTest.cpp
)
# The older binary instrument, device chain and song files, written by the
# tests' own writer.
list(APPEND VELMORA_SOURCES
  legacy/LegacyFileWriter.cpp
  legacy/LegacySongWriter.cpp
  legacy/LegacyTestSupport.cpp
  legacy/LegacyFramingTest.cpp
  legacy/LegacyDeviceChainsTest.cpp
  legacy/LegacyInstrumentsTest.cpp
  legacy/LegacySongsTest.cpp
)
# The passes over imported songs and the module importers' cell decoder.
list(APPEND VELMORA_SOURCES
  ImportedSongFixupsTest.cpp
)
# Tracker modules and their samples, written by the tests' own writers.
list(APPEND VELMORA_SOURCES
  modules/ItModuleWriter.cpp
  modules/ItSampleCompressor.cpp
  modules/ItModuleTest.cpp
  modules/ItSampleDecompressorTest.cpp
  modules/XmModuleTest.cpp
  modules/ModModuleTest.cpp
)
