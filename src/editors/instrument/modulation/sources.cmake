list(APPEND VELMORA_SOURCES
  ModulationNameLists.cpp
  SampleModulationMatrixSetView.cpp
  SampleModulationMatrixView.cpp
  SampleModulationMeterView.cpp
  SampleModulationView.cpp
)
