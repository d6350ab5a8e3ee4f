list(APPEND VELMORA_SOURCES
  AudioPluginTest.cpp
  AudioPluginProcessingTest.cpp
  AudioPluginSwitchTest.cpp
  PluginLabelsTest.cpp
  ../../document/DocumentTestSupport.cpp
  ../support/FakeAudioPlugin.cpp
)
