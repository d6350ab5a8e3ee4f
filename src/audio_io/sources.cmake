list(APPEND VELMORA_SOURCES SampleConversion.cpp)
