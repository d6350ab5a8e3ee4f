# With the mixer tests' fixture and what it stands on.
list(APPEND VELMORA_SOURCES
  MixerEndToEndTest.cpp
  ../../player/instrument/MixerTestSupport.cpp
  ../../player/engine/EngineTestSupport.cpp
  ../../player/engine/PlayerSongTestSupport.cpp
  ../../player/engine/devices/DspDeviceTestSupport.cpp
  ../../model/song/SongTestSupport.cpp
  ../../document/DocumentTestSupport.cpp
)
