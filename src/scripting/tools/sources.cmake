list(APPEND VELMORA_SOURCES
  ScriptingToolHost.cpp
  ScriptingToolManifest.cpp
  ScriptingTool.cpp
  LuaScriptingTool.cpp
)
