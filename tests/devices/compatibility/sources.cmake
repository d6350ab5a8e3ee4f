# The device model's test environment, the legacy-chunk fixtures, the
# audio-side device rig and the registry's scope.
list(APPEND VELMORA_SOURCES
  CompatibilityFrameTest.cpp
  CompatibilityRegistryTest.cpp
  CompatibilityTestSupport.cpp
  Filter1DeviceTest.cpp
  Filter2DeviceTest.cpp
  Filter3DeviceTest.cpp
  FilterDspDevicesTest.cpp
  Filter3DspDeviceTest.cpp
  ModulationDeviceModelsTest.cpp
  DistortionLofiDspDeviceTest.cpp
  FormulaMetaDeviceTest.cpp
  FormulaMetaDspDeviceTest.cpp
  ChorusFlangerDspDeviceTest.cpp
  PhaserRingModDspDeviceTest.cpp
  ModulationRealtimeTest.cpp
  StutterDspDeviceTest.cpp
  TimeDynamicsDevicesTest.cpp
  TimeDynamicsDspDevicesTest.cpp
  ../support/EffectDeviceTestSupport.cpp
  ../support/DspDeviceRig.cpp
  ../support/NativeDevicesScope.cpp
  ../../document/DocumentTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../player/engine/EngineTestSupport.cpp
  ../../player/engine/devices/DspDeviceTestSupport.cpp
)
# The instrument controller device, on the instrument control devices' song
# and engine rigs, with a MIDI output and a fake plug-in that record.
list(APPEND VELMORA_SOURCES
  MidiCCDeviceTest.cpp
  MidiCCDspDeviceTest.cpp
  ../registry/meta/InstrumentControlRig.cpp
  ../../hosting/support/FakeAudioPlugin.cpp
)
