list(APPEND VELMORA_SOURCES
  ArrayTest.cpp
  EmergencyReserveTest.cpp
  ReferenceCountableTest.cpp
)
