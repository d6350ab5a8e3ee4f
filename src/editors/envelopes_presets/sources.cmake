list(APPEND VELMORA_SOURCES
  AudioMeterDbLegendView.cpp
  AudioMeterView.cpp
  AutomationHooks.cpp
  MacroMappingRow.cpp
  MidiMappingFrame.cpp
  NoteScalePopUpMenu.cpp
)
