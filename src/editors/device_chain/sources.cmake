list(APPEND VELMORA_SOURCES
  DefaultFilterDeviceView.cpp
  DeviceDragContents.cpp
  DeviceParameterControls.cpp
  DeviceViewsModule.cpp
  FilterDeviceView.cpp
  FilterResponseGeometry.cpp
  FilterResponseView.cpp
  MultiBandFilterResponseView.cpp
)
