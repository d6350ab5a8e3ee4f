list(APPEND VELMORA_SOURCES
  ModulationNameLists.cpp
  SampleModulationMatrixSetView.cpp
  SampleModulationMatrixKeyBindings.cpp
  SampleModulationMatrixView.cpp
  SampleModulationMeterView.cpp
  SampleModulationPreviewView.cpp
  SampleModulationView.cpp
)
