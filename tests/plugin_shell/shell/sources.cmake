list(APPEND VELMORA_SOURCES
  FakeHost.cpp
  FakePluginParts.cpp
  VstPluginShellTest.cpp
  VstShellThreadsTest.cpp
)
