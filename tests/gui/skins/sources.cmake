list(APPEND VELMORA_SOURCES
  SkinColorsTest.cpp
)
