list(APPEND VELMORA_SOURCES
  AllocationCounterTest.cpp
  ArrayTest.cpp
  EmergencyReserveTest.cpp
  ListTest.cpp
  MemoryTest.cpp
  ReferenceCountableTest.cpp
  ScopeExitTest.cpp
  StackListTest.cpp
)
