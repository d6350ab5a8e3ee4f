list(APPEND VELMORA_SOURCES
  ScriptingFileImportHooks.cpp
)
