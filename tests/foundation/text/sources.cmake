list(APPEND VELMORA_SOURCES
  StringTest.cpp
)
