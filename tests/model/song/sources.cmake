# The document core's test environment (running foundation and registries).
list(APPEND VELMORA_SOURCES
  GlobalSongDataTest.cpp
  PatternAutomationTest.cpp
  LineTestSupport.cpp
  PatternClipboardTest.cpp
  PatternLineConcurrencyTest.cpp
  PatternLineContainerTest.cpp
  PatternLineFieldsTest.cpp
  PatternLineTest.cpp
  PatternLineXmlTest.cpp
  PatternPoolTest.cpp
  PatternSequenceTest.cpp
  PatternTest.cpp
  PatternTestSupport.cpp
  SequencerTrackMeterTest.cpp
  SequencerTrackTest.cpp
  SongModelClassesTest.cpp
  SongTimeConcurrencyTest.cpp
  SongTimeTest.cpp
  SongTrackEditsTest.cpp
  SongTestSupport.cpp
  VelmoraSongTest.cpp
  ../../document/DocumentTestSupport.cpp
)
# The conversion passes of older songs.
list(APPEND VELMORA_SOURCES SongConversionTest.cpp)
