list(APPEND VELMORA_SOURCES
  PluginEntry.cpp
  VstPluginShell.cpp
)
