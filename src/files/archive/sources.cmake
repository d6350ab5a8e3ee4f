list(APPEND VELMORA_SOURCES
  ArchivePaths.cpp
  ZipArchive.cpp
  ZipFileHeader.cpp
)
