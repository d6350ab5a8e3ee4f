list(APPEND VELMORA_SOURCES
  HostLuaTest.cpp
  LuaBindingTest.cpp
  ScriptCompileBudgetTest.cpp
  ScriptingEngineTest.cpp
  ScriptingTestSupport.cpp
)
