# With the file handler's fixture, the device rig and what they stand on.
list(APPEND VELMORA_SOURCES
  OlderFilterDocumentsTest.cpp
  OlderModulationDocumentsTest.cpp
  OlderTimeDynamicsDocumentsTest.cpp
  NativeDeviceRowsTest.cpp
  ../../devices/support/NativeDevicesScope.cpp
  OlderBinaryChainTest.cpp
  OlderBinarySongTest.cpp
  ../../files/legacy/LegacyFileWriter.cpp
  ../../files/legacy/LegacySongWriter.cpp
  ../../devices/compatibility/CompatibilityTestSupport.cpp
  ../../devices/support/DspDeviceRig.cpp
  ../../files/FileHandlerTestSupport.cpp
  ../../document/DocumentTestSupport.cpp
  ../../model/devices/ChainTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../model/devices/TrackTestSupport.cpp
  ../../player/engine/EngineTestSupport.cpp
  ../../player/engine/devices/DspDeviceTestSupport.cpp
)
