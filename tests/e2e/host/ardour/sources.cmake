# The in-process instance that makes the chunk, with the module's parts file
# and the shell tests' host.
list(APPEND VELMORA_SOURCES
  ArdourRenderTest.cpp
  ../../../plugin_shell/PlexaSineInstrument.cpp
  ../../../plugin_shell/shell/FakeHost.cpp
  ../../../../src/plugin_shell/plugin/PluginParts.cpp
)
