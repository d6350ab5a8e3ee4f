list(APPEND VELMORA_SOURCES
  PluginChunkTest.cpp
  PluginHost.cpp
  PluginHostTest.cpp
)
