list(APPEND VELMORA_SOURCES
  ../AudioPluginSwitchTest.cpp
  ../../support/FakeAudioPlugin.cpp
)
