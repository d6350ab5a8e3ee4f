list(APPEND VELMORA_SOURCES
  AifFileTest.cpp
  AudioFileTest.cpp
  DirectShowAudioFileTest.cpp
  AudioTestTools.cpp
  FlacFileTest.cpp
  OggVorbisFileTest.cpp
  WaveFileTest.cpp
)
