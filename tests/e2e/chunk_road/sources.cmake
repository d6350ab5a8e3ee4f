# With the file handler tests' zipped documents and their support.
list(APPEND VELMORA_SOURCES
  ChunkRoadTest.cpp
  RealPluginStateTest.cpp
  ../../files/ZippedDocumentTestSupport.cpp
  ../../files/FileHandlerTestSupport.cpp
  ../../foundation/formats/zip/ZipTestTools.cpp
  ../../document/DocumentTestSupport.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../model/devices/ChainTestSupport.cpp
  ../../model/devices/TrackTestSupport.cpp
  ../../hosting/support/FakeAudioPlugin.cpp
)
