list(APPEND VELMORA_SOURCES
  ../../scripting/engine/ScriptingTestSupport.cpp
  ApplicationTest.cpp
  MenuEntryTest.cpp
)
