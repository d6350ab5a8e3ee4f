list(APPEND VELMORA_SOURCES
  InstrumentPhraseMappingView.cpp
  InstrumentPhraseMapContainerView.cpp
  InstrumentPhraseMapView.cpp
  PhraseMapKeyBindings.cpp
)
