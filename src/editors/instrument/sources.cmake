list(APPEND VELMORA_SOURCES
  InstrumentEditorModule.cpp
  InstrumentEditorPrefs.cpp
  SampleDeviceChainChooserView.cpp
  SampleChainListButtons.cpp
  SampleDeviceChainHeaderView.cpp
  SampleGeneratorView.cpp
)
