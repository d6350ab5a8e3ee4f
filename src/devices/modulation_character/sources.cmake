list(APPEND VELMORA_SOURCES DcOffsetDevice.cpp GainerDevice.cpp)
