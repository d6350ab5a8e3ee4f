list(APPEND VELMORA_SOURCES
  ImageTestTools.cpp
  PalettePngTest.cpp
)
