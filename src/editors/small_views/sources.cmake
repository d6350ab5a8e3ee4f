list(APPEND VELMORA_SOURCES
  ComputerKeyboardView.cpp
  HexagonGrid.cpp
  IdenticonView.cpp
  MixerVolumeMeter.cpp
  PianoView.cpp
  PlayedKeyView.cpp
)
