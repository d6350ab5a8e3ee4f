list(APPEND VELMORA_SOURCES
  SkinColors.cpp
)
