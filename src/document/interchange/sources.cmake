list(APPEND VELMORA_SOURCES FinalCutComponents.cpp InterchangeModule.cpp)
