list(APPEND VELMORA_SOURCES
  BridgeProtocolTest.cpp
)
