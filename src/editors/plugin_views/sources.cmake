list(APPEND VELMORA_SOURCES
  MixerVolumeSlider.cpp
  PlexaEditorFrameView.cpp
  PlexaGlobalPropertiesView.cpp
  PlexaStatusPresenter.cpp
  PlexaStatusView.cpp
  PlexaViewsHost.cpp
)
