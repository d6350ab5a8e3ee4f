list(APPEND VELMORA_SOURCES
  ../EngineTestSupport.cpp
  ../EngineThreadsTest.cpp
  ../../../document/DocumentTestSupport.cpp
)
