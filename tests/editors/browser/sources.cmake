list(APPEND VELMORA_SOURCES
  FileListNodesTest.cpp
)
