list(APPEND VELMORA_SOURCES
  PluginHost.cpp
  PluginHostTest.cpp
)
