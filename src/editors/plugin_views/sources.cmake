list(APPEND VELMORA_SOURCES
  ImportOptionsViews.cpp
  PlexaEditorFrameView.cpp
  PlexaFileConfigsView.cpp
  PlexaGlobalPropertiesView.cpp
  PlexaGuiConfigsView.cpp
  PlexaStatusPresenter.cpp
  PlexaStatusView.cpp
  PlexaViewsHost.cpp
)
