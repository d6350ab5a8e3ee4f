list(APPEND VELMORA_SOURCES DocumentTestSupport.cpp)
