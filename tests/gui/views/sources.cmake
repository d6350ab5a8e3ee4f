list(APPEND VELMORA_SOURCES
  BaseViewsPrefsTest.cpp
  MenuEntryTest.cpp
  NodeListPresetTest.cpp
)
