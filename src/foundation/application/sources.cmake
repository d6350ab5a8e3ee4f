# The application's start state, its frame events and its clipboard slots:
# file handling listens to the events and the document models copy into the
# slots, from far below the plug-in shell that drives them.
list(APPEND VELMORA_SOURCES
  ApplicationState.cpp
  Clipboard.cpp
)
