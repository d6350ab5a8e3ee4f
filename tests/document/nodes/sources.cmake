list(APPEND VELMORA_SOURCES DocumentNodeTest.cpp)
