list(APPEND VELMORA_SOURCES
  ApplicationState.cpp
)
