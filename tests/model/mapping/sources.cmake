list(APPEND VELMORA_SOURCES
  MappersTest.cpp
  MidiActionsTest.cpp
  PlayerMidiMapperConcurrencyTest.cpp
  PlayerMidiMapperTest.cpp
  ../../document/DocumentTestSupport.cpp
)
