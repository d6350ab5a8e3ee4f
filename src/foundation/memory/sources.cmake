list(APPEND VELMORA_SOURCES
  EmergencyReserve.cpp
  Memory.cpp
  ReferenceCountable.cpp
)
