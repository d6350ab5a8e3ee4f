list(APPEND VELMORA_SOURCES
  AudioPluginCache.cpp
  AudioPluginHost.cpp
  PluginScan.cpp
  RemoteAudioPluginProcessWatchDog.cpp
)
