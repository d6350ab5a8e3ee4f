list(APPEND VELMORA_SOURCES
  File.cpp
)
list(APPEND VELMORA_SOURCES Directory.cpp FileProperties.cpp Trash.cpp)
