list(APPEND VELMORA_SOURCES
  AudioHandoverTest.cpp
  CommandPoolTest.cpp
  CommandSchedulerTest.cpp
  InstanceGlobalsTest.cpp
  LockFreeQueueTest.cpp
  LockTest.cpp
  MemberCallbackTest.cpp
  ProcessorInfoTest.cpp
  ThreadCommunicatorTest.cpp
  ThreadManagerTest.cpp
  WeakPtrTest.cpp
)
list(APPEND VELMORA_SOURCES BlockAllocatorTest.cpp TimersTest.cpp)
