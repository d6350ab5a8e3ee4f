list(APPEND VELMORA_SOURCES PresetDocumentNode.cpp)
