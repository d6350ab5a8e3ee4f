list(APPEND VELMORA_SOURCES
  AifFileTest.cpp
  AudioFileTest.cpp
  DirectShowAudioFileTest.cpp
  AudioTestTools.cpp
  FlacFileTest.cpp
  OggVorbisFileTest.cpp
  SfzMultiSampleFileTest.cpp
  WaveFileTest.cpp
)
