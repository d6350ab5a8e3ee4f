list(APPEND VELMORA_SOURCES
  AudioPluginHostPrefs.cpp
)
