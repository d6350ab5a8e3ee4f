list(APPEND VELMORA_SOURCES
  PlexaFileHandlerPlayer.cpp
  PlexaMidiInputRouter.cpp
  PlexaPluginApp.cpp
  PlexaPluginDocument.cpp
  PlexaPluginEngine.cpp
  PlexaProcessApi.cpp
)
