list(APPEND VELMORA_SOURCES PluginLabelsTest.cpp)
