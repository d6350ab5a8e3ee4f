list(APPEND VELMORA_SOURCES
  InstrumentPhraseMappingView.cpp
  InstrumentPhraseMapContainerView.cpp
  InstrumentPhraseMapAndPianoView.cpp
  InstrumentPhraseMapView.cpp
  InstrumentPhraseMapPropertiesView.cpp
  PhraseMapKeyBindings.cpp
)
