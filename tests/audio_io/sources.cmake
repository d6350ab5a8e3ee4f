list(APPEND VELMORA_SOURCES
  AudioDriverTest.cpp
  AudioPlayerTest.cpp
  AudioTestSupport.cpp
  RewireSlaveDriverTest.cpp
  SampleConversionTest.cpp)
