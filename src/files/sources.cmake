list(APPEND VELMORA_SOURCES
  CommentDialogHooks.cpp
  DeviceChainFiles.cpp
  FileHandler.cpp
  FileHandlerPlaceLoaded.cpp
  FileHandlerSampleLoading.cpp
  FileHandlerSamples.cpp
  FileKinds.cpp
  PreviewCommands.cpp
  ThemeFiles.cpp
)
# Zipped instruments and songs, their validation and the load dispatcher.
list(APPEND VELMORA_SOURCES
  DocumentArchives.cpp
  FileHandlerInstruments.cpp
  FileHandlerLoad.cpp
  FileHandlerSongs.cpp
)
# The older binary instrument, device chain and song files.
list(APPEND VELMORA_SOURCES
  LegacyBinaryFiles.cpp
  LegacyInstrumentRecords.cpp
  LegacySongImport.cpp
  LegacySongSections.cpp
)
# The passes over imported songs and the module importers' cell decoder.
list(APPEND VELMORA_SOURCES
  ImportedSongFixups.cpp
)
# Automatic backups of the song.
list(APPEND VELMORA_SOURCES
  FileHandlerBackups.cpp
)
# Content library bundles, their installation and the installed libraries.
list(APPEND VELMORA_SOURCES
  ContentLibraries.cpp
)
# Standard MIDI Files and their import into a new song.
list(APPEND VELMORA_SOURCES
  MidiFile.cpp
  MidiImporter.cpp
)
# The import option dialogs' choices, and the MIDI output chooser of the
# MIDI options.
list(APPEND VELMORA_SOURCES
  ImportDialogs.cpp
  MidiDevicePopup.cpp
)
# Tracker modules into new songs, and the compressed samples of IT modules.
list(APPEND VELMORA_SOURCES
  ItModule.cpp
  ItSampleDecompressor.cpp
  ModModule.cpp
  ModuleInstruments.cpp
  XmModule.cpp
)
