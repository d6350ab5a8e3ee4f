list(APPEND VELMORA_SOURCES
  NodeListPresetTest.cpp
)
