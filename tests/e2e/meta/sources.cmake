# With the file handler's fixture, the device rig and what they stand on;
# the instrument control devices' rig with Debian's Nekobi.
list(APPEND VELMORA_SOURCES
  InstrumentControlVstTest.cpp
  KovvelSongTest.cpp
  MetaPlannerTest.cpp
  MidiImportControlTest.cpp
  ../../devices/registry/meta/InstrumentControlRig.cpp
  ../../hosting/support/FakeAudioPlugin.cpp
  ../../devices/support/DspDeviceRig.cpp
  ../../files/FileHandlerTestSupport.cpp
  ../../document/DocumentTestSupport.cpp
  ../../model/devices/ChainTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../model/devices/TrackTestSupport.cpp
  ../../player/engine/EngineTestSupport.cpp
  ../../player/engine/devices/DspDeviceTestSupport.cpp
)
