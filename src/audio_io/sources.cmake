list(APPEND VELMORA_SOURCES
  Asio.cpp
  AudioBase.cpp
  AudioDriver.cpp
  AudioIO.cpp
  AudioObject.cpp
  AudioPlayer.cpp
  AudioTimeInfo.cpp
  BufferOperations.cpp
  DirectSound.cpp
  DummyAudioDriver.cpp
  PluginHostSlaveDriver.cpp
  Rewire.cpp
  RewireSlaveDriver.cpp
  SampleConversion.cpp
  VectorLibrary.cpp)
