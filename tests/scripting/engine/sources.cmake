list(APPEND VELMORA_SOURCES
  HostLuaTest.cpp
  LuaBindingTest.cpp
  ScriptingEngineTest.cpp
  ScriptingTestSupport.cpp
)
