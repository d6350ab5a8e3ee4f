list(APPEND VELMORA_SOURCES
  PlexaFileHandlerPlayer.cpp
  PlexaKeyBindings.cpp
  PlexaKeyboardHandler.cpp
  PlexaKeyboardSeams.cpp
  PlexaPhraseEditorCommands.cpp
  PlexaMidiInputRouter.cpp
  PlexaPluginApp.cpp
  PlexaPluginDocument.cpp
  PlexaPluginEngine.cpp
  PlexaPluginGui.cpp
  PlexaPluginGuiResizeCornerView.cpp
  PlexaPrefs.cpp
  PlexaProcessApi.cpp
  PlexaSkin.cpp
  PlexaSkinModule.cpp
  UpdateCheck.cpp
)
