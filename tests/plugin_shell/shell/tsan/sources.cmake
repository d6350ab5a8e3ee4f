list(APPEND VELMORA_SOURCES
  ../FakeHost.cpp
  ../FakePluginParts.cpp
  ../VstEditorFixture.cpp
  ../VstEditorThreadsTest.cpp
  ../VstShellThreadsTest.cpp
)
