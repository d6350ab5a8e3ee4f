list(APPEND VELMORA_SOURCES
  SampleKeyzonesKeyBindings.cpp
  SamplePaneHooks.cpp
  SampleSplitMapContainerView.cpp
  SampleSplitMapPropertiesView.cpp
  SampleSplitMapView.cpp
)
