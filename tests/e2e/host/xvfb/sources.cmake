list(APPEND VELMORA_SOURCES
  ../PluginHost.cpp
  ../../../gui/support/GoldenImage.cpp
  ../../../plugin_shell/PlexaSineInstrument.cpp
  EditorXvfbTest.cpp
)
