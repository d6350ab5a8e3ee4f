list(APPEND VELMORA_SOURCES
  ModulationNameLists.cpp
  SampleModulationMeterView.cpp
)
