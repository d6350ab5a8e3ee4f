list(APPEND VELMORA_SOURCES
  AudioPluginEditor.cpp
  PluginEditorGuiServices.cpp
)
