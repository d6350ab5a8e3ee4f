# The environment of the program is the audio tests' (AudioTestSupport.cpp).
list(APPEND VELMORA_SOURCES
  AlsaMidiTest.cpp
  MidiDispatchTest.cpp
  MidiIOTest.cpp
  MidiInputRoutingTableTest.cpp
  MidiMessagesTest.cpp
  MidiServerTest.cpp
  MidiTestSupport.cpp
)
