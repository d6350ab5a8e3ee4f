list(APPEND VELMORA_SOURCES
  BlockAllocator.cpp
  Command.cpp
  CommandScheduler.cpp
  FairLock.cpp
  InstanceGlobals.cpp
  Lock.cpp
  LockFile.cpp
  ProcessorInfo.cpp
  Thread.cpp
  ThreadCommunicator.cpp
  ThreadManager.cpp
  ThreadsLog.cpp
  Timers.cpp
  WeakPtr.cpp
)
