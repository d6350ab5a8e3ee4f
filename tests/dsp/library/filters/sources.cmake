list(APPEND VELMORA_SOURCES BiquadFiltersTest.cpp FilterBank3Test.cpp VACombDelayLinePoolTest.cpp
  VAFiltersTest.cpp)
