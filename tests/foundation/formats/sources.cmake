list(APPEND VELMORA_SOURCES DatabaseTest.cpp)
