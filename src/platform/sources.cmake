list(APPEND VELMORA_SOURCES
  ShellGuiTimer.cpp
)
