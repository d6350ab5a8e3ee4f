list(APPEND VELMORA_SOURCES
  BridgeProtocolTest.cpp
  BridgeTestSupport.cpp
  FakeBridgeServer.cpp
  RemoteAudioPluginEditorTest.cpp
  RemoteAudioPluginTest.cpp
  ../HostTestSupport.cpp
  ../support/EditorGuiStandIn.cpp
  ../support/FakeAudioPlugin.cpp
  ../../document/DocumentTestSupport.cpp
)
