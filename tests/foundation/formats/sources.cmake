list(APPEND VELMORA_SOURCES DatabaseTest.cpp RiffTest.cpp RtfTest.cpp)
