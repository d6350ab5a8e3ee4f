list(APPEND VELMORA_SOURCES
  ../CommandPoolTest.cpp
  ../CommandSchedulerTest.cpp
  ../InstanceGlobalsTest.cpp
  ../LockFreeQueueTest.cpp
  ../LockTest.cpp
  ../ThreadCommunicatorTest.cpp
  ../ThreadManagerTest.cpp
  ../WeakPtrTest.cpp
)
