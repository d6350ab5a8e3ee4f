list(APPEND VELMORA_SOURCES RampsTest.cpp)
list(APPEND VELMORA_SOURCES RampableTest.cpp)
