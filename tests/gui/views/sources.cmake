list(APPEND VELMORA_SOURCES
  MenuEntryTest.cpp
  NodeListPresetTest.cpp
)
