list(APPEND VELMORA_SOURCES
  BridgeProtocol.cpp
  RemoteAudioPlugin.cpp
  RemoteAudioPluginEditor.cpp
)
