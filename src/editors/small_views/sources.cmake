list(APPEND VELMORA_SOURCES
  PianoView.cpp
)
