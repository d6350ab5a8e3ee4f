list(APPEND VELMORA_SOURCES NumericTest.cpp)
