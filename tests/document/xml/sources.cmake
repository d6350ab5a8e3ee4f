list(APPEND VELMORA_SOURCES XmlEscapingTest.cpp XmlDocumentTest.cpp)
