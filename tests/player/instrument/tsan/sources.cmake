list(APPEND VELMORA_SOURCES
  ../MixerTestSupport.cpp
  ../MixerThreadsTest.cpp
  ../NoteColumnPoolThreadsTest.cpp
  ../PlayerSongListTestSupport.cpp
  ../PlayerSongThreadsTest.cpp
  ../RecordingTestSupport.cpp
  ../RecordingThreadsTest.cpp
  ../../engine/PlayerSongTestSupport.cpp
  ../../../model/song/SongTestSupport.cpp
  ../../../document/DocumentTestSupport.cpp
)
