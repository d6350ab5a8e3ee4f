list(APPEND VELMORA_SOURCES PresetDocumentNodeTest.cpp PresetLibraryTest.cpp)
