list(APPEND VELMORA_SOURCES InputEventsTest.cpp)
