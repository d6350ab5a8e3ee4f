list(APPEND VELMORA_SOURCES
  ../SampleLoadTest.cpp
  ../SampleReadingTest.cpp
  ../ContentLibrariesTest.cpp
  ../RecordManagerTest.cpp
  ../ZippedDocumentTestSupport.cpp
  ../../foundation/formats/zip/ZipTestTools.cpp
  ../FileHandlerTestSupport.cpp
  ../../model/devices/ChainTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../document/DocumentTestSupport.cpp
)
