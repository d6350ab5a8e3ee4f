list(APPEND VELMORA_SOURCES
  AifFileTest.cpp
  AudioFileTest.cpp
  AudioTestTools.cpp
  FlacFileTest.cpp
  WaveFileTest.cpp
)
