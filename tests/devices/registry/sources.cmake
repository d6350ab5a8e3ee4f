# The device preferences hosted as the plug-in's preferences host them, and
# the document core's test environment.
list(APPEND VELMORA_SOURCES
  VelmoraTrackDspsPrefsTest.cpp
  ../../document/DocumentTestSupport.cpp
)
# The registry with stand-ins of two older devices and the Kovvel, in the
# device model's test environment.
list(APPEND VELMORA_SOURCES
  VelmoraTrackDspsFactoryTest.cpp
  ../support/NativeDevicesScope.cpp
)
