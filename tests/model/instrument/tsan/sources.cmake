list(APPEND VELMORA_SOURCES
  ../SliceConcurrencyTest.cpp
  ../ModulationStateConcurrencyTest.cpp
  ../InstrumentTestSupport.cpp
  ../../../files/audio/AudioTestTools.cpp
  ../../devices/DeviceTestSupport.cpp
  ../../../document/DocumentTestSupport.cpp
)
