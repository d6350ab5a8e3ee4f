# The document core's test environment (running foundation and registries).
list(APPEND VELMORA_SOURCES
  ../../document/DocumentTestSupport.cpp
  EditorStartHooksTest.cpp
)
