# The document core's test environment (running foundation and registries).
list(APPEND VELMORA_SOURCES PresetDocumentNodeTest.cpp ../../document/DocumentTestSupport.cpp)
