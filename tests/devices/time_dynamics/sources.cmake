# The device models, the legacy-chunk fixtures, the audio-side device rig
# and the registry's scope.
list(APPEND VELMORA_SOURCES
  ConvolverDeviceTest.cpp
  ConvolverDspDeviceTest.cpp
  ConvolverTestSupport.cpp
  ConvolverThreadTest.cpp
  DelayDeviceTest.cpp
  DelayDspDeviceTest.cpp
  DynamicsDeviceTest.cpp
  DynamicsDspDeviceTest.cpp
  EchoTestSupport.cpp
  EqDevicesTest.cpp
  EqDspDevicesTest.cpp
  FilterDevicesTest.cpp
  FilterDspDevicesTest.cpp
  FilterEqRegistryTest.cpp
  MultitapDeviceTest.cpp
  MultitapDspDeviceTest.cpp
  ReverbDeviceTest.cpp
  ReverbDspDeviceTest.cpp
  SongTimeRigTest.cpp
  TimeDynamicsRegistryTest.cpp
  ../support/DspDeviceRig.cpp
  ../support/EffectDeviceTestSupport.cpp
  ../support/NativeDevicesScope.cpp
  ../../document/DocumentTestSupport.cpp
  ../../files/audio/AudioTestTools.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../player/engine/EngineTestSupport.cpp
  ../../player/engine/devices/DspDeviceTestSupport.cpp
)
