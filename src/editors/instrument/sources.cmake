list(APPEND VELMORA_SOURCES
  InstrumentEditorModule.cpp
  InstrumentEditorPrefs.cpp
  InstrumentPresetChooserViews.cpp
  SampleDeviceChainChooserView.cpp
  SampleChainListButtons.cpp
  SampleDeviceChainHeaderView.cpp
  SampleGeneratorView.cpp
)
