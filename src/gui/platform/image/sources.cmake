list(APPEND VELMORA_SOURCES
  NeuQuant.cpp
  PalettePng.cpp
)
