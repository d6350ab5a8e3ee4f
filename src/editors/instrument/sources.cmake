list(APPEND VELMORA_SOURCES
  InstrumentEditorModule.cpp
  InstrumentEditorPrefs.cpp
  SampleGeneratorView.cpp
)
