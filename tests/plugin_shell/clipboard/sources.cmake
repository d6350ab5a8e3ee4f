list(APPEND VELMORA_SOURCES ClipboardTest.cpp)
