list(APPEND VELMORA_SOURCES
  PresetChooserDialog.cpp
  PresetChooserView.cpp
)
