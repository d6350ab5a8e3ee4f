list(APPEND VELMORA_SOURCES
  DeviceListWidth.cpp
  InstrumentEditorModule.cpp
  InstrumentEditorPrefs.cpp
  InstrumentPresetChooserViews.cpp
  SampleDeviceChainChooserView.cpp
  SampleChainCommands.cpp
  SampleChainListButtons.cpp
  SampleChainListPage.cpp
  SampleDeviceChainHeaderView.cpp
  SampleGeneratorView.cpp
)
