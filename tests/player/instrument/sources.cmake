list(APPEND VELMORA_SOURCES RampableTest.cpp)
