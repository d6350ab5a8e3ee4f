list(APPEND VELMORA_SOURCES
  PlayerPrefsTest.cpp
)
