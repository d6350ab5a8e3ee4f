list(APPEND VELMORA_SOURCES
  PlayerPrefsTest.cpp
  ../../document/DocumentTestSupport.cpp
)
