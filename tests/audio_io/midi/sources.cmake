# The document core's test environment (running foundation and registries).
list(APPEND VELMORA_SOURCES
  MidiDispatchTest.cpp
  MidiIOTest.cpp
  MidiInputRoutingTableTest.cpp
  MidiMessagesTest.cpp
  MidiServerTest.cpp
  MidiTestSupport.cpp
  ../../document/DocumentTestSupport.cpp
)
