list(APPEND VELMORA_SOURCES
  PresetChooserView.cpp
)
