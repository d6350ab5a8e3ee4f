list(APPEND VELMORA_SOURCES
  AifFile.cpp
  AudioFile.cpp
  AudioFileFactory.cpp
  DirectShowAudioFile.cpp
  FfmpegLibrary.cpp
  FlacFile.cpp
  MultiSampleFile.cpp
  OggVorbisFile.cpp
  SamplerLoop.cpp
  SfzMultiSampleFile.cpp
  WaveFile.cpp
)
# The instrument model's samples read and write their files through these.
list(APPEND VELMORA_SOURCES
  AudioSampleFileAccess.cpp
)
