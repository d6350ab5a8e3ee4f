list(APPEND VELMORA_SOURCES
  ../FilterTablesThreadsTest.cpp
  ../MixerTestSupport.cpp
  ../MixerThreadsTest.cpp
  ../NoteColumnPoolThreadsTest.cpp
  ../PlayerSongListTestSupport.cpp
  ../PlayerSongThreadsTest.cpp
  ../SampleEditInfoThreadsTest.cpp
  ../../engine/DocumentEngineFixture.cpp
  ../RecordingTestSupport.cpp
  ../RecordingThreadsTest.cpp
  ../../engine/PlayerSongTestSupport.cpp
  ../../../model/song/SongTestSupport.cpp
  ../../../document/DocumentTestSupport.cpp
)
