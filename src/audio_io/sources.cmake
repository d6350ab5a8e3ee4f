list(APPEND VELMORA_SOURCES
  AudioDriver.cpp
  AudioIO.cpp
  AudioObject.cpp
  AudioPlayer.cpp
  AudioTimeInfo.cpp
  DummyAudioDriver.cpp
  PluginHostSlaveDriver.cpp
  RewireSlaveDriver.cpp
  SampleConversion.cpp
  VectorLibrary.cpp)
