list(APPEND VELMORA_SOURCES
  AudioDriverTest.cpp
  AudioIOTest.cpp
  AudioPlayerTest.cpp
  AudioTestSupport.cpp
  BufferOperationsTest.cpp
  RealtimeTest.cpp
  RewireSlaveDriverTest.cpp
  RewireTest.cpp
  SampleConversionTest.cpp)
