list(APPEND VELMORA_SOURCES MacroParameter.cpp)
