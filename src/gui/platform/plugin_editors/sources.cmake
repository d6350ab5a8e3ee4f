list(APPEND VELMORA_SOURCES
  PluginEditorsModule.cpp
  ThirdPartyVstEditor.cpp
)
