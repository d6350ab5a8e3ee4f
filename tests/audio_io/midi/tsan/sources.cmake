list(APPEND VELMORA_SOURCES
  ../MidiDispatchTest.cpp
  ../MidiServerTest.cpp
  ../MidiTestSupport.cpp
  ../../../document/DocumentTestSupport.cpp
)
