# The application's start state, its events with their queue and the GUI
# timers that run on them, and its clipboard slots: file handling, the
# platform layer and the tools listen to the events and the document models
# copy into the slots, from far below the plug-in shell that drives them.
list(APPEND VELMORA_SOURCES
  ApplicationEventQueue.cpp
  ApplicationState.cpp
  Clipboard.cpp
  TimerDispatcher.cpp
)
