list(APPEND VELMORA_SOURCES
  ScriptingToolApplication.cpp
)
