list(APPEND VELMORA_SOURCES
  PluginServerProgram.cpp
)
