list(APPEND VELMORA_SOURCES
  ServerEditorWindowTest.cpp
  ../../hosting/vst/VstTestSupport.cpp
  ../../hosting/HostTestSupport.cpp
  ../../hosting/support/EditorGuiStandIn.cpp
  ../../hosting/support/FakeAudioPlugin.cpp
  ../../document/DocumentTestSupport.cpp
)
