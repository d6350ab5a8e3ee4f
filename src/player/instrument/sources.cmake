list(APPEND VELMORA_SOURCES Rampable.cpp)
