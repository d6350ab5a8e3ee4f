list(APPEND VELMORA_SOURCES
  PresetChooserDialogTest.cpp
  PresetChooserViewTest.cpp
)
