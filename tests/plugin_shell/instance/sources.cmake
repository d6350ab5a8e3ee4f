# The module's parts file and the shell tests' host.
list(APPEND VELMORA_SOURCES
  PlexaInstanceTest.cpp
  ../PlexaSineInstrument.cpp
  ../shell/FakeHost.cpp
  ../../../src/plugin_shell/plugin/PluginParts.cpp
)
