list(APPEND VELMORA_SOURCES
  AudioPluginCacheTest.cpp
  AudioPluginHostTest.cpp
  HostTestSupport.cpp
  PluginInstantiationTest.cpp
  RunningPluginsTest.cpp
  PluginScanTest.cpp
  RemoteAudioPluginProcessWatchDogTest.cpp
  ../document/DocumentTestSupport.cpp
  support/FakeAudioPlugin.cpp
)
