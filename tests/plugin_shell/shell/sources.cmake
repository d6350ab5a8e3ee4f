list(APPEND VELMORA_SOURCES
  FakeHost.cpp
  FakePluginParts.cpp
  VstEditorFixture.cpp
  VstEditorTest.cpp
  VstEditorThreadsTest.cpp
  VstPluginShellTest.cpp
  VstShellThreadsTest.cpp
)
