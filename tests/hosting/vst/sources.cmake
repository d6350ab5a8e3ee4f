list(APPEND VELMORA_SOURCES
  VstTestSupport.cpp
  VstPlugNamesTest.cpp
  VstPlugLoadingTest.cpp
  VstPlugGuardTest.cpp
  VstPlugProcessingTest.cpp
  VstHostCallbackTest.cpp
  VstDebianPluginsTest.cpp
  VstPlugThreadsTest.cpp
  VstPlugStateTest.cpp
  VstProgramFilesTest.cpp
  ../HostTestSupport.cpp
  ../support/FakeAudioPlugin.cpp
  ../../document/DocumentTestSupport.cpp
)
