list(APPEND VELMORA_SOURCES
  ../FormulaMetaDspDeviceTest.cpp
  ../../support/DspDeviceRig.cpp
  ../../../document/DocumentTestSupport.cpp
  ../../../model/devices/DeviceTestSupport.cpp
  ../../../player/engine/EngineTestSupport.cpp
  ../../../player/engine/devices/DspDeviceTestSupport.cpp
)
