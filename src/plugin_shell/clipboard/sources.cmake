list(APPEND VELMORA_SOURCES Clipboard.cpp)
