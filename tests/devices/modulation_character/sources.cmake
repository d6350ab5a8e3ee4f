# The device model's test environment, the legacy-chunk fixtures, the
# audio-side device rig and the registry's scope.
list(APPEND VELMORA_SOURCES
  CabinetSimulatorDeviceTest.cpp
  CharacterBadInputTest.cpp
  CabinetSimulatorDspDeviceTest.cpp
  CharacterDevicesTest.cpp
  CharacterTestSupport.cpp
  DcOffsetDeviceTest.cpp
  Distortion2DspDeviceTest.cpp
  ExciterDeviceTest.cpp
  ExciterDspDeviceTest.cpp
  FilterDistortionDspDeviceTest.cpp
  DcOffsetDspDeviceTest.cpp
  GainerDeviceTest.cpp
  GainerDspDeviceTest.cpp
  LfoDspDeviceTest.cpp
  Lofi2DspDeviceTest.cpp
  LfoEffectDeviceTest.cpp
  ModulationCharacterRegistryTest.cpp
  RepeaterDeviceTest.cpp
  RepeaterDspDeviceTest.cpp
  RingMod2DspDeviceTest.cpp
  SweptEffectsDspTest.cpp
  StereoExpanderDeviceTest.cpp
  StereoExpanderDspDeviceTest.cpp
  TestingDevicesTest.cpp
  ../support/DspDeviceRig.cpp
  ../support/EffectDeviceTestSupport.cpp
  ../support/NativeDevicesScope.cpp
  ../../document/DocumentTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../player/engine/EngineTestSupport.cpp
  ../../player/engine/devices/DspDeviceTestSupport.cpp
)
