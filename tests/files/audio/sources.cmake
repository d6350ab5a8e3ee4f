list(APPEND VELMORA_SOURCES
  AudioFileTest.cpp
  AudioTestTools.cpp
  FlacFileTest.cpp
  WaveFileTest.cpp
)
