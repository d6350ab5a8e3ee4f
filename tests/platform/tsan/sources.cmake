list(APPEND VELMORA_SOURCES
  ../ShellGuiTimerTest.cpp
  ../SystemEventsTest.cpp
)
