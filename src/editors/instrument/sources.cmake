list(APPEND VELMORA_SOURCES
  DeviceListWidth.cpp
  InstrumentEditorModule.cpp
  InstrumentEditorPrefs.cpp
  SampleDeviceChainChooserView.cpp
  SampleChainListButtons.cpp
  SampleDeviceChainHeaderView.cpp
  SampleGeneratorView.cpp
)
