list(APPEND VELMORA_SOURCES
  FileHandler.cpp
  FileKinds.cpp
  PlaceLoaded.cpp
  PreviewCommands.cpp
)
