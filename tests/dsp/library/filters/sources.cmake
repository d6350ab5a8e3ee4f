list(APPEND VELMORA_SOURCES BiquadFiltersTest.cpp FilterBank2Test.cpp FilterBank3Test.cpp VACombDelayLinePoolTest.cpp
  VAFiltersTest.cpp)
