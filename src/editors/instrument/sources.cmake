list(APPEND VELMORA_SOURCES
  InstrumentEditorModule.cpp
  InstrumentEditorPrefs.cpp
  SampleDeviceChainChooserView.cpp
  SampleDeviceChainHeaderView.cpp
  SampleGeneratorView.cpp
)
