list(APPEND VELMORA_SOURCES
  VelmoraSongViewsPrefs.cpp
)
