list(APPEND VELMORA_SOURCES
  SampleNavigatorListCommands.cpp
  SampleNavigatorListDrops.cpp
  SampleNavigatorListView.cpp
  SampleNavigatorView.cpp
  SamplePropertiesView.cpp
)
