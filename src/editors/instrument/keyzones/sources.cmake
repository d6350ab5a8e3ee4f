list(APPEND VELMORA_SOURCES
  SamplePaneHooks.cpp
  SampleSplitMapContainerView.cpp
  SampleSplitMapView.cpp
)
