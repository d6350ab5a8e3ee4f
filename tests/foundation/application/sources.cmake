list(APPEND VELMORA_SOURCES ApplicationStateTest.cpp ClipboardTest.cpp)
