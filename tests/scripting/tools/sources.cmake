list(APPEND VELMORA_SOURCES
  ../engine/ScriptingTestSupport.cpp
  ToolTestSupport.cpp
  ScriptingToolManifestTest.cpp
  ScriptingToolTest.cpp
  LuaScriptingToolTest.cpp
)
