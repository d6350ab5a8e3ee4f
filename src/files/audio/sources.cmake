list(APPEND VELMORA_SOURCES
  AudioFile.cpp
  AudioFileFactory.cpp
  FlacFile.cpp
  SamplerLoop.cpp
  WaveFile.cpp
)
