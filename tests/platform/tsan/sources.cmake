list(APPEND VELMORA_SOURCES
  ../ShellGuiTimerTest.cpp
)
