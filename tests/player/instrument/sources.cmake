# The player song over a song document with the test instruments of the
# song model's tests, and the recording players of the engine's tests.
list(APPEND VELMORA_SOURCES
  PlayerSongListTest.cpp
  PlayerSongListTestSupport.cpp
  PlayerSongThreadsTest.cpp
  ../engine/PlayerSongTestSupport.cpp
  ../../model/song/SongTestSupport.cpp
  ../../document/DocumentTestSupport.cpp
)
