list(APPEND VELMORA_SOURCES
  ../RemoteAudioPluginTest.cpp
  ../BridgeTestSupport.cpp
  ../FakeBridgeServer.cpp
  ../../HostTestSupport.cpp
  ../../support/FakeAudioPlugin.cpp
  ../../../document/DocumentTestSupport.cpp
)
