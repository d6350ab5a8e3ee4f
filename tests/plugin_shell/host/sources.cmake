list(APPEND VELMORA_SOURCES
  PluginHostTest.cpp
)
