list(APPEND VELMORA_SOURCES
  LuaBinding.cpp
  LuaObject.cpp
  ScriptingEngine.cpp
  ScriptingEngineClient.cpp
)
