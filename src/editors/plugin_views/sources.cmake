list(APPEND VELMORA_SOURCES
  PlexaEditorFrameView.cpp
  PlexaGlobalPropertiesView.cpp
  PlexaStatusPresenter.cpp
  PlexaStatusView.cpp
  PlexaViewsHost.cpp
)
