list(APPEND VELMORA_SOURCES
  Application.cpp
  ApplicationDocuments.cpp
  ApplicationFatalErrors.cpp
  ApplicationPreferences.cpp
  FrameLoop.cpp
  GuiModule.cpp
  PreferencesDialog.cpp
  ScriptingToolApplication.cpp
  ToolMenuEntries.cpp
)
