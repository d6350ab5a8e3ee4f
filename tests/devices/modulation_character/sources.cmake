# The device model's test environment, and the legacy-chunk fixtures.
list(APPEND VELMORA_SOURCES
  DcOffsetDeviceTest.cpp
  EffectDeviceTestSupport.cpp
  GainerDeviceTest.cpp
  ../../document/DocumentTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
)
