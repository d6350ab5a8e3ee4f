list(APPEND VELMORA_SOURCES
  MappersTest.cpp
  ../../document/DocumentTestSupport.cpp
)
