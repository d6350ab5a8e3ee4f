list(APPEND VELMORA_SOURCES AudioPlugin.cpp PluginLabels.cpp)
