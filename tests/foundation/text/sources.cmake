list(APPEND VELMORA_SOURCES
  StringTest.cpp
)
list(APPEND VELMORA_SOURCES ValueConverterTest.cpp)
