list(APPEND VELMORA_SOURCES Exceptions.cpp)
list(APPEND VELMORA_SOURCES Colour.cpp ProductVersion.cpp)
