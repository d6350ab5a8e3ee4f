list(APPEND VELMORA_SOURCES
  LuaBindingTest.cpp
  ScriptingEngineTest.cpp
  ScriptingTestSupport.cpp
)
