list(APPEND VELMORA_SOURCES
  GlobalSongData.cpp
  Pattern.cpp
  PatternClipboard.cpp
  PatternLine.cpp
  PatternLineContainer.cpp
  PatternLineFields.cpp
  PatternLineNode.cpp
  PatternPool.cpp
  PatternPoolMarks.cpp
  PatternPoolReferences.cpp
  PatternSequence.cpp
  PatternSong.cpp
  PatternTrackAutomation.cpp
  PatternTrackAutomationCache.cpp
  PatternTrackCommands.cpp
  PlexaSong.cpp
  RecordManager.cpp
  RecordTakeFeed.cpp
  RecordTrigger.cpp
  SequencerTrack.cpp
  SongAccess.cpp
  SongModelClasses.cpp
  SongTime.cpp
  SongTimeAlgorithm.cpp
  TrackColorProvider.cpp
  VelmoraSong.cpp
  VelmoraSongDevices.cpp
  VelmoraSongPlugins.cpp
  VelmoraSongInstruments.cpp
  VelmoraSongTracks.cpp
)
# The song's view of its instruments, and the audio files samples and
# recorded takes are read from and written to.
list(APPEND VELMORA_SOURCES
  SampleFileAccess.cpp
  SongInstrument.cpp
)
# The corrections of songs made by older versions.
list(APPEND VELMORA_SOURCES
  PatternLineUsage.cpp
  VelmoraSongConversion.cpp
)
