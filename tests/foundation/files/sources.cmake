list(APPEND VELMORA_SOURCES
  FileTest.cpp
)
list(APPEND VELMORA_SOURCES DirectoryTest.cpp)
