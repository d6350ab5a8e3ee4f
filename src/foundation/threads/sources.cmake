list(APPEND VELMORA_SOURCES
  InstanceGlobals.cpp
  Lock.cpp
  ProcessorInfo.cpp
  ThreadsLog.cpp
)
