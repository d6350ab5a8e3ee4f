list(APPEND VELMORA_SOURCES
  LuaBinding.cpp
  LuaDocumentNode.cpp
  LuaJitLibrary.cpp
  LuaMemoryReserve.cpp
  LuaObject.cpp
  ScriptCompileBudget.cpp
  ScriptingEngine.cpp
  ScriptingEngineClient.cpp
  ScriptingNotifier.cpp
)
