list(APPEND VELMORA_SOURCES
  InstrumentEditorPrefs.cpp
)
