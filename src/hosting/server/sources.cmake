list(APPEND VELMORA_SOURCES
  PluginServer.cpp
)
