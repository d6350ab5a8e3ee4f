list(APPEND VELMORA_SOURCES DocumentCore.cpp DocumentList.cpp DocumentNode.cpp DocumentRoot.cpp DocumentSlot.cpp)
