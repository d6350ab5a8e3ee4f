list(APPEND VELMORA_SOURCES
  VelmoraSongViewsApp.cpp
)
