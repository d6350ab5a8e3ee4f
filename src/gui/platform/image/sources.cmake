list(APPEND VELMORA_SOURCES
  FreeImageLibrary.cpp
  NeuQuant.cpp
  PalettePng.cpp
)
