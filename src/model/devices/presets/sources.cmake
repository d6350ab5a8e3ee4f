list(APPEND VELMORA_SOURCES
  PresetDocumentNode.cpp
  PresetFileCache.cpp
  PresetLibraries.cpp
)
