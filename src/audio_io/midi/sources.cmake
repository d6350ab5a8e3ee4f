list(APPEND VELMORA_SOURCES
  AlsaMidiDevices.cpp
  MidiClock.cpp
  MidiIO.cpp
  MidiIOImpl.cpp
  MidiIOPlatformImpl.cpp
  MidiInputRoutingTable.cpp
  MidiMessages.cpp
  MidiServer.cpp
  MidiSync.cpp
)
