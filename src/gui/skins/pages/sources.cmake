list(APPEND VELMORA_SOURCES
  ConfigsPageFactories.cpp
  ThemeBrowser.cpp
  ThemeConfigsView.cpp
)
