list(APPEND VELMORA_SOURCES
  AudioPluginDeviceView.cpp
  CommentsDialogs.cpp
  ImportOptionsViews.cpp
  MasterMeterViews.cpp
  MixerVolumeSlider.cpp
  PlexaDiskBrowserSplitterView.cpp
  PlexaDiskBrowserView.cpp
  PlexaEditorFrameView.cpp
  PlexaFileConfigsView.cpp
  PlexaGlobalPropertiesView.cpp
  PlexaGuiConfigsView.cpp
  PlexaStatusPresenter.cpp
  PlexaStatusView.cpp
  PlexaViewsHost.cpp
  VelmoraFileListNodes.cpp
  PluginViewsModule.cpp
)
