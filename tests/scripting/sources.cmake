list(APPEND VELMORA_SOURCES
  engine/ScriptingTestSupport.cpp
  tools/ToolTestSupport.cpp
  ScriptingFileImportHooksTest.cpp
)
