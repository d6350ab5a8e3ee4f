list(APPEND VELMORA_SOURCES
  ../PlayerMidiMapperConcurrencyTest.cpp
  ../../../document/DocumentTestSupport.cpp
)
