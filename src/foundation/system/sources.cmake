list(APPEND VELMORA_SOURCES Exceptions.cpp)
