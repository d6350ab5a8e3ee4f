list(APPEND VELMORA_SOURCES
  Application.cpp
  ApplicationPreferences.cpp
  MenuEntry.cpp
)
