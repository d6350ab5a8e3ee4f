# The device models, the legacy-chunk fixtures, the audio-side device rig
# and the registry's scope.
list(APPEND VELMORA_SOURCES
  ReverbDeviceTest.cpp
  ReverbDspDeviceTest.cpp
  TimeDynamicsRegistryTest.cpp
  ../support/DspDeviceRig.cpp
  ../support/EffectDeviceTestSupport.cpp
  ../support/NativeDevicesScope.cpp
  ../../document/DocumentTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../player/engine/devices/DspDeviceTestSupport.cpp
)
