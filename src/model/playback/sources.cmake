list(APPEND VELMORA_SOURCES
  PlayerEngineAccess.cpp
  PlayerPrefs.cpp
  PlayerPrefsTypes.cpp
)
