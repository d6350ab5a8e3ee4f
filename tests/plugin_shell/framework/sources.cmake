list(APPEND VELMORA_SOURCES
  ../../scripting/engine/ScriptingTestSupport.cpp
  ../../gui/platform/surface/MemorySurface.cpp
  ../../gui/platform/windows/WindowTestSupport.cpp
  ../../scripting/tools/ToolTestSupport.cpp
  ApplicationDocumentsTest.cpp
  ApplicationFatalErrorsTest.cpp
  ApplicationOperationsTest.cpp
  ApplicationPreferencesTest.cpp
  ApplicationSongTest.cpp
  ApplicationTest.cpp
  FrameLoopTest.cpp
  GuiModuleTest.cpp
  NoteApplication.cpp
  PreferencesDialogTest.cpp
  ScriptingToolApplicationTest.cpp
  ToolMenuEntriesTest.cpp
)
