list(APPEND VELMORA_SOURCES
  DefaultFilterDeviceView.cpp
  DeviceParameterControls.cpp
  DeviceViewsModule.cpp
  FilterDeviceView.cpp
)
