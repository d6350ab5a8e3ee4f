list(APPEND VELMORA_SOURCES
  RawBridgeClient.cpp
  PluginServerTest.cpp
  PluginServerThreadsTest.cpp
  RemoteServerTest.cpp
  ../vst/VstTestSupport.cpp
  ../HostTestSupport.cpp
  ../support/FakeAudioPlugin.cpp
  ../../document/DocumentTestSupport.cpp
)
