list(APPEND VELMORA_SOURCES FirDesignTest.cpp)
