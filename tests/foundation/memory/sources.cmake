list(APPEND VELMORA_SOURCES MemoryTest.cpp)
