# With the VST tests' fixture and what it stands on.
list(APPEND VELMORA_SOURCES
  DebianPluginDevicesTest.cpp
  ../../hosting/vst/VstTestSupport.cpp
  ../../hosting/HostTestSupport.cpp
  ../../hosting/support/FakeAudioPlugin.cpp
  ../../document/DocumentTestSupport.cpp
)
