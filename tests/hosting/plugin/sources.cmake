list(APPEND VELMORA_SOURCES
  AudioPluginHostPrefsTest.cpp
  ../../document/DocumentTestSupport.cpp
)
