list(APPEND VELMORA_SOURCES
  BaseViewsPrefs.cpp
  MenuEntry.cpp
  NodeListPreset.cpp
)
