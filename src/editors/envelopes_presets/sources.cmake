list(APPEND VELMORA_SOURCES
  AudioMeterDbLegendView.cpp
  AudioMeterView.cpp
  AutomationHooks.cpp
  MidiMappingFrame.cpp
  NoteScalePopUpMenu.cpp
)
