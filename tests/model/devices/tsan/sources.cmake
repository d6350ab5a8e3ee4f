list(APPEND VELMORA_SOURCES
  ../ParameterConcurrencyTest.cpp
  ../../../document/DocumentTestSupport.cpp
)
