list(APPEND VELMORA_SOURCES
  IdenticonView.cpp
  PianoView.cpp
)
