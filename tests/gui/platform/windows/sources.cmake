list(APPEND VELMORA_SOURCES WindowTest.cpp WindowTestSupport.cpp)
