list(APPEND VELMORA_SOURCES
  DeviceParameterControlsTest.cpp
  FilterDeviceChainViewTest.cpp
  FilterDeviceListTreeTest.cpp
  FilterDeviceListViewTest.cpp
  FilterDeviceViewTest.cpp
  FilterResponseGeometryTest.cpp
  FilterResponseViewTest.cpp
  MixerEqResponseViewTest.cpp
  MultiBandFilterResponseViewTest.cpp
  ../../model/devices/DeviceTestSupport.cpp
  ../../model/devices/ChainTestSupport.cpp
  ../../gui/platform/surface/MemorySurface.cpp
  ../../gui/platform/windows/WindowTestSupport.cpp
  ../../gui/skins/SkinTestSupport.cpp
  ../../gui/support/GoldenImage.cpp
  ../../gui/support/ViewRig.cpp
)
