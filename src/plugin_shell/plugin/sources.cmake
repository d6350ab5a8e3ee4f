list(APPEND VELMORA_SOURCES
  PlexaMidiInputRouter.cpp
  PlexaPluginApp.cpp
  PlexaPluginDocument.cpp
  PlexaPluginEngine.cpp
  PlexaProcessApi.cpp
)
