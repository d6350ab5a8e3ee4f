list(APPEND VELMORA_SOURCES
  FileKindsTest.cpp
  archive/ZipTestTools.cpp
)
