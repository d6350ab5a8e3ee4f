list(APPEND VELMORA_SOURCES
  AudioPluginShell.cpp
)
