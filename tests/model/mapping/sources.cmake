list(APPEND VELMORA_SOURCES
  MappersTest.cpp
  MidiActionsTest.cpp
  ../../document/DocumentTestSupport.cpp
)
