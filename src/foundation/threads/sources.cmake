list(APPEND VELMORA_SOURCES
  Command.cpp
  CommandScheduler.cpp
  InstanceGlobals.cpp
  Lock.cpp
  LockFile.cpp
  ProcessorInfo.cpp
  Thread.cpp
  ThreadCommunicator.cpp
  ThreadManager.cpp
  ThreadsLog.cpp
  WeakPtr.cpp
)
