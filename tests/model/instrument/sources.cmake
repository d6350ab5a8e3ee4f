# The document core's test environment (running foundation and registries).
list(APPEND VELMORA_SOURCES
  MacroParameterTest.cpp
  ../../document/DocumentTestSupport.cpp
)
