list(APPEND VELMORA_SOURCES NumericTest.cpp)
list(APPEND VELMORA_SOURCES TimersTest.cpp)
list(APPEND VELMORA_SOURCES ColourTest.cpp ProductVersionTest.cpp)
list(APPEND VELMORA_SOURCES ExceptionsTest.cpp)
