list(APPEND VELMORA_SOURCES
  ../MidiDispatchTest.cpp
  ../MidiServerTest.cpp
  ../MidiTestSupport.cpp
  ../../AudioTestSupport.cpp
)
