list(APPEND VELMORA_SOURCES
  InstrumentMacroKnobView.cpp
  InstrumentMappingsListView.cpp
)
