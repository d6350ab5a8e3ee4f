list(APPEND VELMORA_SOURCES
  AudioPluginDeviceView.cpp
  ImportOptionsViews.cpp
  MasterMeterViews.cpp
  MixerVolumeSlider.cpp
  PlexaEditorFrameView.cpp
  PlexaFileConfigsView.cpp
  PlexaGlobalPropertiesView.cpp
  PlexaGuiConfigsView.cpp
  PlexaStatusPresenter.cpp
  PlexaStatusView.cpp
  PlexaViewsHost.cpp
  PluginViewsModule.cpp
)
