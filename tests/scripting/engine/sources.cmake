list(APPEND VELMORA_SOURCES
  LuaBindingTest.cpp
  ScriptingTestSupport.cpp
)
