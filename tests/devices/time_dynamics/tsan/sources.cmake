list(APPEND VELMORA_SOURCES
  ../ConvolverTestSupport.cpp
  ../ConvolverThreadTest.cpp
  ../../support/DspDeviceRig.cpp
  ../../../document/DocumentTestSupport.cpp
  ../../../files/audio/AudioTestTools.cpp
  ../../../model/devices/DeviceTestSupport.cpp
  ../../../player/engine/EngineTestSupport.cpp
  ../../../player/engine/devices/DspDeviceTestSupport.cpp
)
