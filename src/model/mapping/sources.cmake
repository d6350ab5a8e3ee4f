list(APPEND VELMORA_SOURCES
  MidiMapper.cpp
  OscMapper.cpp
  PlayerMidiMapper.cpp
)
