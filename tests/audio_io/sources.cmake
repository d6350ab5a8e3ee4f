list(APPEND VELMORA_SOURCES
  AudioDriverTest.cpp
  AudioIOTest.cpp
  AudioPlayerTest.cpp
  AudioTestSupport.cpp
  BufferOperationsTest.cpp
  RewireSlaveDriverTest.cpp
  SampleConversionTest.cpp)
