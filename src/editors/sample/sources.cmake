list(APPEND VELMORA_SOURCES
  SampleEditorPrefs.cpp
)
