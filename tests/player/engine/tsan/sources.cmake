list(APPEND VELMORA_SOURCES
  ../EngineTestSupport.cpp
  ../EngineThreadsTest.cpp
  ../LiveInputTestSupport.cpp
  ../LiveInputThreadsTest.cpp
  ../../../document/DocumentTestSupport.cpp
)
