list(APPEND VELMORA_SOURCES ColourTest.cpp ProductVersionTest.cpp)
