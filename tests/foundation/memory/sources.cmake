list(APPEND VELMORA_SOURCES
  BlockAllocatorTest.cpp
  ArrayTest.cpp
  EmergencyReserveTest.cpp
  ListTest.cpp
  MemoryTest.cpp
  ReferenceCountableTest.cpp
)
