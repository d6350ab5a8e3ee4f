list(APPEND VELMORA_SOURCES
  ArchivePathsTest.cpp
  ZipArchiveTest.cpp
  ZipBadInputTest.cpp
  ZipInteropTest.cpp
  ZipTestTools.cpp
)
