list(APPEND VELMORA_SOURCES
  MappersTest.cpp
  MidiActionsTest.cpp
  OscMapperTest.cpp
  PlayerMidiMapperConcurrencyTest.cpp
  PlayerMidiMapperTest.cpp
  ../../document/DocumentTestSupport.cpp
)
