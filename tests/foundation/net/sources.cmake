list(APPEND VELMORA_SOURCES SocketTest.cpp)
