list(APPEND VELMORA_SOURCES
  ../../scripting/engine/ScriptingTestSupport.cpp
  ApplicationDocumentsTest.cpp
  ApplicationFatalErrorsTest.cpp
  ApplicationPreferencesTest.cpp
  ApplicationTest.cpp
  GuiModuleTest.cpp
  MenuEntryTest.cpp
  NoteApplication.cpp
  PreferencesDialogTest.cpp
)
