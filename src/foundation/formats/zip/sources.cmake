# Zip archives read and written through zlib's raw deflate and inflate.
list(APPEND VELMORA_SOURCES
  ArchivePaths.cpp
  ZipArchive.cpp
  ZipFileHeader.cpp
)
