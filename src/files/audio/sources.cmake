list(APPEND VELMORA_SOURCES
  AudioFile.cpp
  AudioFileFactory.cpp
  FlacFile.cpp
  MultiSampleFile.cpp
  SamplerLoop.cpp
  WaveFile.cpp
)
