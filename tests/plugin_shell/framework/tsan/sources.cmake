list(APPEND VELMORA_SOURCES
  ../../../scripting/engine/ScriptingTestSupport.cpp
  ../ApplicationFatalErrorsTest.cpp
  ../NoteApplication.cpp
)
