list(APPEND VELMORA_SOURCES
  ../SampleLoadTest.cpp
  ../FileHandlerTestSupport.cpp
  ../../model/devices/ChainTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../document/DocumentTestSupport.cpp
)
