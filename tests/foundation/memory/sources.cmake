list(APPEND VELMORA_SOURCES
  ArrayTest.cpp
  EmergencyReserveTest.cpp
  ListTest.cpp
  MemoryTest.cpp
  ReferenceCountableTest.cpp
)
