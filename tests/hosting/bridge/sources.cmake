list(APPEND VELMORA_SOURCES
  BridgeProtocolTest.cpp
  BridgeTestSupport.cpp
  FakeBridgeServer.cpp
  RemoteAudioPluginTest.cpp
  ../HostTestSupport.cpp
  ../support/FakeAudioPlugin.cpp
  ../../document/DocumentTestSupport.cpp
)
