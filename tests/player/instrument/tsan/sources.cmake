list(APPEND VELMORA_SOURCES
  ../NoteColumnPoolThreadsTest.cpp
  ../PlayerSongListTestSupport.cpp
  ../PlayerSongThreadsTest.cpp
  ../../engine/PlayerSongTestSupport.cpp
  ../../../model/song/SongTestSupport.cpp
  ../../../document/DocumentTestSupport.cpp
)
