list(APPEND VELMORA_SOURCES
  VstTestSupport.cpp
  VstPlugNamesTest.cpp
  VstPlugLoadingTest.cpp
  ../HostTestSupport.cpp
  ../support/FakeAudioPlugin.cpp
  ../../document/DocumentTestSupport.cpp
)
