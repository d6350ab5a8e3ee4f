list(APPEND VELMORA_SOURCES
  ../RemoteAudioPluginEditorTest.cpp
  ../RemoteAudioPluginTest.cpp
  ../BridgeTestSupport.cpp
  ../FakeBridgeServer.cpp
  ../../HostTestSupport.cpp
  ../../support/EditorGuiStandIn.cpp
  ../../support/FakeAudioPlugin.cpp
  ../../../document/DocumentTestSupport.cpp
)
