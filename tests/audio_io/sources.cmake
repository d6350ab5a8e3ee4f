list(APPEND VELMORA_SOURCES SampleConversionTest.cpp)
