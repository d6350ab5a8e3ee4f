list(APPEND VELMORA_SOURCES
  AudioPluginEditorTest.cpp
  ../../document/DocumentTestSupport.cpp
  ../support/FakeAudioPlugin.cpp
)
