list(APPEND VELMORA_SOURCES
  DefaultFilterDeviceView.cpp
  DeviceDragContents.cpp
  DeviceParameterControls.cpp
  DeviceViewsModule.cpp
  FilterDeviceListView.cpp
  FilterDeviceResponseViews.cpp
  FilterDeviceView.cpp
  FilterResponseGeometry.cpp
  FilterResponseView.cpp
  MixerEqResponseView.cpp
  MultiBandFilterResponseView.cpp
)
