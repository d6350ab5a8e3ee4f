list(APPEND VELMORA_SOURCES
  ../../scripting/engine/ScriptingTestSupport.cpp
  ApplicationPreferencesTest.cpp
  ApplicationTest.cpp
  MenuEntryTest.cpp
)
