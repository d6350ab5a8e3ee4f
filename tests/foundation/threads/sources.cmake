list(APPEND VELMORA_SOURCES
  LockTest.cpp
  ProcessorInfoTest.cpp
)
