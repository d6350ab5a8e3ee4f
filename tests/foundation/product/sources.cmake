list(APPEND VELMORA_SOURCES ProductMacrosTest.cpp)
