list(APPEND VELMORA_SOURCES
  ModulationNameLists.cpp
  SampleModulationMatrixSetView.cpp
  SampleModulationMeterView.cpp
)
