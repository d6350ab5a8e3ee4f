list(APPEND VELMORA_SOURCES
  FileTest.cpp
)
