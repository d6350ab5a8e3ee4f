list(APPEND VELMORA_SOURCES
  AsioTest.cpp
  AudioDriverTest.cpp
  AudioIOTest.cpp
  AudioPlayerTest.cpp
  AudioTestSupport.cpp
  BufferOperationsTest.cpp
  DirectSoundTest.cpp
  RealtimeProbeTest.cpp
  RealtimeTest.cpp
  RewireSlaveDriverTest.cpp
  RewireTest.cpp
  SampleConversionTest.cpp)
