list(APPEND VELMORA_SOURCES
  ../FakeHost.cpp
  ../FakePluginParts.cpp
  ../VstShellThreadsTest.cpp
)
