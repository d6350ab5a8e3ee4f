list(APPEND VELMORA_SOURCES DocumentByteBag.cpp NodeRegistry.cpp XmlDocument.cpp XmlLayer.cpp XmlNode.cpp)
