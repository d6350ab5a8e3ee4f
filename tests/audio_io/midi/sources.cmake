# The document core's test environment (running foundation and registries).
list(APPEND VELMORA_SOURCES
  MidiIOTest.cpp
  MidiMessagesTest.cpp
  MidiTestSupport.cpp
  ../../document/DocumentTestSupport.cpp
)
