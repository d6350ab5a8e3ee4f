# The Kovvel's device, inner chain, macros and mappings.
list(APPEND VELMORA_SOURCES KovvelDevice.cpp)
# The Hydra, and the Kovvel's audio side: its inner chain and macros.
list(APPEND VELMORA_SOURCES HydraDevice.cpp KovvelDspDevice.cpp)
# The meta mixer and the XY pad.
list(APPEND VELMORA_SOURCES MetaMixerDevice.cpp XYPadDevice.cpp)
# The LFO.
list(APPEND VELMORA_SOURCES LfoDevice.cpp)
# The key and velocity trackers.
list(APPEND VELMORA_SOURCES NoteTrackerDevices.cpp)
# The signal follower.
list(APPEND VELMORA_SOURCES SignalFollowerDevice.cpp)
# The devices that remote-control one instrument: its macros, its hosted
# plug-in's parameters and MIDI messages to it.
list(APPEND VELMORA_SOURCES InstrumentAutomationDevice.cpp InstrumentControlDevice.cpp
  InstrumentMacroDevice.cpp MidiControlDevice.cpp)
