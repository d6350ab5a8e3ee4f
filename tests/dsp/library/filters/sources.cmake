list(APPEND VELMORA_SOURCES BiquadFiltersTest.cpp BiquadSectionsTest.cpp ButterworthFiltersTest.cpp FilterBank1Test.cpp FilterBank2Test.cpp FilterBank2TextsTest.cpp FilterBank3Test.cpp FourPoleFilterTest.cpp MixerEqCoreTest.cpp VACombDelayLinePoolTest.cpp
  VAFiltersTest.cpp)
