list(APPEND VELMORA_SOURCES
  PollingThread.cpp
  ShellGuiTimer.cpp
  SystemEvents.cpp
)
