list(APPEND VELMORA_SOURCES
  PresetChooserViewTest.cpp
)
