# The Kovvel in the device model's test song, with its test devices.
list(APPEND VELMORA_SOURCES
  KovvelDeviceTest.cpp
  ../../../model/devices/ChainTestSupport.cpp
  ../../../model/devices/DeviceTestSupport.cpp
  ../../../model/devices/SongTestSupport.cpp
  ../../../model/devices/TrackTestSupport.cpp
)
# The audio side of the meta devices and the Kovvel: Hydras and Kovvels
# driving Gainers and probe devices in the audio-side rig's chains.
list(APPEND VELMORA_SOURCES
  MetaDspDeviceTest.cpp
  KovvelDspDeviceTest.cpp
  MetaDspEngineTest.cpp
  LfoDeviceTest.cpp
  NoteTrackerDevicesTest.cpp
  SignalFollowerDeviceTest.cpp
  ../../../player/engine/EngineTestSupport.cpp
  ../../support/DspDeviceRig.cpp
  ../../../player/engine/devices/DspDeviceTestSupport.cpp
)
# The devices that remote-control an instrument, on an engine with
# instruments whose messages the rig logs, and fake plug-ins.
list(APPEND VELMORA_SOURCES
  InstrumentAutomationDeviceTest.cpp
  InstrumentControlRealtimeTest.cpp
  InstrumentControlRig.cpp
  InstrumentMacroDeviceTest.cpp
  MidiControlDeviceTest.cpp
  ../../../hosting/support/FakeAudioPlugin.cpp
)
