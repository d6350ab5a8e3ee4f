list(APPEND VELMORA_SOURCES
  ModulationNameLists.cpp
  SampleModulationMatrixSetView.cpp
  SampleModulationMatrixKeyBindings.cpp
  SampleModulationMatrixView.cpp
  SampleModulationMeterView.cpp
  SampleModulationPane.cpp
  SampleModulationPreviewView.cpp
  SampleModulationView.cpp
  # The modulation device views and their start hook.
  ModulationDeviceViewsModule.cpp
  ModulationEnvelopeControls.cpp
  SampleCompatibilityModulationDeviceView.cpp
  SampleEnvelopeModulationConverters.cpp
  SampleEnvelopeModulationDeviceView.cpp
  SampleModulationDeviceView.cpp
  SampleModulationParameterViews.cpp
  SampleStepperModulationDeviceView.cpp
)
