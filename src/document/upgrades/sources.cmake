list(APPEND VELMORA_SOURCES DocumentTranslator.cpp)
