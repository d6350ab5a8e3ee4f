list(APPEND VELMORA_SOURCES
  ../PlexaRestoreThreadsTest.cpp
  ../PlexaFxRenderThreadsTest.cpp
  ../../../plugin_shell/PlexaSineInstrument.cpp
  ../../../plugin_shell/shell/FakeHost.cpp
  ../../../../src/plugin_shell/plugin/PluginParts.cpp
)
