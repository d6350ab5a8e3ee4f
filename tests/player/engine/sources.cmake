# The document core's test environment (running foundation and registries),
# and the lock counter of the audio-thread tests.
list(APPEND VELMORA_SOURCES
  AudioValueTest.cpp
  DocumentEngineFixture.cpp
  EngineTestSupport.cpp
  EngineThreadsTest.cpp
  LiveInputTestSupport.cpp
  LiveInputThreadsTest.cpp
  NoteOnOffInputHandlerTest.cpp
  PlayerEngineTest.cpp
  PlayerGlobalSongDataTest.cpp
  PlayerOscServerTest.cpp
  PlayerPatternLineProcessorTest.cpp
  PlayerPatternLineTest.cpp
  PlayerSongTest.cpp
  PlayerSongMidiMapperTest.cpp
  PlayerSongTestSupport.cpp
  PlayerTrackTest.cpp
  RealtimeTest.cpp
  ThreadPlanTest.cpp
  ThreadPlanTestSupport.cpp
  ThreadPlanThreadsTest.cpp
  TempoTest.cpp
  TickTimeCounterTest.cpp
  TrackAutomationTest.cpp
  TransportSyncTest.cpp
  TransportTest.cpp
  ../../model/song/SongTestSupport.cpp
  ../../hosting/support/FakeAudioPlugin.cpp
  ../../document/DocumentTestSupport.cpp
)
