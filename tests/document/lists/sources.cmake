list(APPEND VELMORA_SOURCES ListTestSupport.cpp ListTest.cpp)
