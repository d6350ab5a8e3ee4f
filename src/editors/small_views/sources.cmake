list(APPEND VELMORA_SOURCES
  ComputerKeyboardView.cpp
  HexagonGrid.cpp
  IdenticonView.cpp
  PianoView.cpp
  PlayedKeyView.cpp
)
