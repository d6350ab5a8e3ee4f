list(APPEND VELMORA_SOURCES
  PlayerInstrument.cpp
)
