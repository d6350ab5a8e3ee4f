list(APPEND VELMORA_SOURCES
  SamplePaneHooks.cpp
  SampleSplitMapContainerView.cpp
  SampleSplitMapPropertiesView.cpp
  SampleSplitMapView.cpp
)
