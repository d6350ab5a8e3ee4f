list(APPEND VELMORA_SOURCES
  ../PluginHost.cpp
  ../../../gui/support/GoldenImage.cpp
  EditorXvfbTest.cpp
)
