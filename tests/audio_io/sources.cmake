list(APPEND VELMORA_SOURCES
  AudioPlayerTest.cpp
  AudioTestSupport.cpp
  SampleConversionTest.cpp)
