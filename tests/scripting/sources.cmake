list(APPEND VELMORA_SOURCES
  engine/ScriptingTestSupport.cpp
  tools/ToolTestSupport.cpp
  ScriptingToolApplicationTest.cpp
)
