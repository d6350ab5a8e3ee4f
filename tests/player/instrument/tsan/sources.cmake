list(APPEND VELMORA_SOURCES
  ../MixerThreadsTest.cpp
  ../NoteColumnPoolThreadsTest.cpp
  ../PlayerSongListTestSupport.cpp
  ../PlayerSongThreadsTest.cpp
  ../../engine/PlayerSongTestSupport.cpp
  ../../../model/song/SongTestSupport.cpp
  ../../../document/DocumentTestSupport.cpp
)
