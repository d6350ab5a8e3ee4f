list(APPEND VELMORA_SOURCES PresetDocumentNodeTest.cpp)
