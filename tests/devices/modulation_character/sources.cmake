# The device model's test environment, the legacy-chunk fixtures and the
# audio-side device rig.
list(APPEND VELMORA_SOURCES
  DcOffsetDeviceTest.cpp
  DcOffsetDspDeviceTest.cpp
  EffectDeviceTestSupport.cpp
  GainerDeviceTest.cpp
  GainerDspDeviceTest.cpp
  ../support/DspDeviceRig.cpp
  ../../document/DocumentTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../player/engine/devices/DspDeviceTestSupport.cpp
)
