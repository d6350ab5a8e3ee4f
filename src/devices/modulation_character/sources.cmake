list(APPEND VELMORA_SOURCES DcOffsetDevice.cpp DcOffsetDspDevice.cpp GainerDevice.cpp
  GainerDspDevice.cpp
  ModulationCharacterDevices.cpp)
