list(APPEND VELMORA_SOURCES
  PatternEditorPrefs.cpp
)
