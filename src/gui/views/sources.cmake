list(APPEND VELMORA_SOURCES
  BaseViewsPrefs.cpp
  FocusRootView.cpp
  GuiEventTarget.cpp
  MainFrameView.cpp
  MenuEntry.cpp
  NodeListPreset.cpp
  SizePolicy.cpp
  View.cpp
  ViewWindow.cpp
)
