list(APPEND VELMORA_SOURCES
  Application.cpp
  ApplicationPreferences.cpp
  GuiModule.cpp
  MenuEntry.cpp
  PreferencesDialog.cpp
)
