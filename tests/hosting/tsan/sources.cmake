list(APPEND VELMORA_SOURCES
  ../RunningPluginsTest.cpp
  ../support/FakeAudioPlugin.cpp
)
