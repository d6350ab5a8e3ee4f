list(APPEND VELMORA_SOURCES
  MidiMapper.cpp
  OscMapper.cpp
)
