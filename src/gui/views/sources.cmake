list(APPEND VELMORA_SOURCES
  AlignerRack.cpp
  BackgroundView.cpp
  BaseViewsPrefs.cpp
  FocusRootView.cpp
  GuiEventTarget.cpp
  MainFrameView.cpp
  MenuEntry.cpp
  NodeListPreset.cpp
  RackView.cpp
  SizePolicy.cpp
  TextView.cpp
  ToolkitWidgets.cpp
  View.cpp
  ViewPair.cpp
  ViewWindow.cpp
)
