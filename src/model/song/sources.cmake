list(APPEND VELMORA_SOURCES
  GlobalSongData.cpp
  Pattern.cpp
  PatternLine.cpp
  PatternLineContainer.cpp
  PatternLineFields.cpp
  PatternLineNode.cpp
  PatternPool.cpp
  PatternSequence.cpp
  PatternSong.cpp
  PatternTrackAutomation.cpp
  SequencerTrack.cpp
  SongAccess.cpp
  SongModelClasses.cpp
)
# The song's view of its instruments.
list(APPEND VELMORA_SOURCES
  SongInstrument.cpp
)
