list(APPEND VELMORA_SOURCES
  InstanceGlobalsTest.cpp
  LockTest.cpp
  ProcessorInfoTest.cpp
)
