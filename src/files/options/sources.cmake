list(APPEND VELMORA_SOURCES
  ImportPrefs.cpp
  VelmoraSongViewsPrefs.cpp
)
