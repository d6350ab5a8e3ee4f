list(APPEND VELMORA_SOURCES
  MasterMeterViews.cpp
  MixerVolumeSlider.cpp
  PlexaEditorFrameView.cpp
  PlexaGlobalPropertiesView.cpp
  PlexaStatusPresenter.cpp
  PlexaStatusView.cpp
  PlexaViewsHost.cpp
)
