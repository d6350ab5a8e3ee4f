list(APPEND VELMORA_SOURCES Database.cpp)
