list(APPEND VELMORA_SOURCES
  BaseViewsPrefs.cpp
  NodeListPreset.cpp
)
