list(APPEND VELMORA_SOURCES
  CommandPoolTest.cpp
  InstanceGlobalsTest.cpp
  LockTest.cpp
  ProcessorInfoTest.cpp
  ThreadCommunicatorTest.cpp
  ThreadManagerTest.cpp
)
