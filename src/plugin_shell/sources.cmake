list(APPEND VELMORA_SOURCES
  PluginEntry.cpp
  VstEditor.cpp
  VstPluginShell.cpp
)
