list(APPEND VELMORA_SOURCES
  BaseViewsPrefs.cpp
  Control.cpp
  DynamicLayoutView.cpp
  FocusRootView.cpp
  GuiEventTarget.cpp
  MainFrameView.cpp
  MenuEntry.cpp
  NodeListPreset.cpp
  ResizeSeparator.cpp
  SizePolicy.cpp
  SlideableView.cpp
  SwitchableView.cpp
  ToolkitWidgets.cpp
  View.cpp
  ViewWindow.cpp
)
