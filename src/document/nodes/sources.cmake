list(APPEND VELMORA_SOURCES DocumentCore.cpp DocumentList.cpp DocumentNode.cpp DocumentRoot.cpp DocumentSlot.cpp)
list(APPEND VELMORA_SOURCES DocumentListCore.cpp DocumentSlotCore.cpp SerializableProxy.cpp)
