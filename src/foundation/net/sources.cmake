list(APPEND VELMORA_SOURCES Socket.cpp SocketServer.cpp)
