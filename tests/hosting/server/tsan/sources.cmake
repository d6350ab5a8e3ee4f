list(APPEND VELMORA_SOURCES
  ../RawBridgeClient.cpp
  ../PluginServerThreadsTest.cpp
)
