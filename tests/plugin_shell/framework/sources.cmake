list(APPEND VELMORA_SOURCES
  ../../scripting/engine/ScriptingTestSupport.cpp
  ApplicationPreferencesTest.cpp
  ApplicationTest.cpp
  GuiModuleTest.cpp
  MenuEntryTest.cpp
  PreferencesDialogTest.cpp
)
