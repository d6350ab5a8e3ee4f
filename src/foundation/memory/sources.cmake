list(APPEND VELMORA_SOURCES
  BlockAllocator.cpp
  EmergencyReserve.cpp
  Memory.cpp
  ReferenceCountable.cpp
)
