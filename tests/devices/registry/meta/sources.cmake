# The Kovvel in the device model's test song, with its test devices.
list(APPEND VELMORA_SOURCES
  KovvelDeviceTest.cpp
  ../../../model/devices/ChainTestSupport.cpp
  ../../../model/devices/DeviceTestSupport.cpp
  ../../../model/devices/SongTestSupport.cpp
  ../../../model/devices/TrackTestSupport.cpp
)
