list(APPEND VELMORA_SOURCES
  AlsaPcm.cpp
  AlsaSequencer.cpp
)
