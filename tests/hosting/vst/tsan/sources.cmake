list(APPEND VELMORA_SOURCES
  ../VstPlugThreadsTest.cpp
  ../VstTestSupport.cpp
  ../../HostTestSupport.cpp
  ../../support/FakeAudioPlugin.cpp
  ../../../document/DocumentTestSupport.cpp
)
