list(APPEND VELMORA_SOURCES
  ../LineTestSupport.cpp
  ../PatternLineConcurrencyTest.cpp
  ../../../document/DocumentTestSupport.cpp
)
