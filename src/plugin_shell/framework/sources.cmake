list(APPEND VELMORA_SOURCES
  Application.cpp
  MenuEntry.cpp
)
