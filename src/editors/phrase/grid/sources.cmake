list(APPEND VELMORA_SOURCES
  InstrumentPhraseGridTileView.cpp
  InstrumentPhraseGridContentView.cpp
  InstrumentPhraseGridView.cpp
  InstrumentPhraseIdenticonView.cpp
)
