list(APPEND VELMORA_SOURCES
  FileKinds.cpp
)
