list(APPEND VELMORA_SOURCES
  DeviceEditorConstruction.cpp
  DeviceEditorWidgets.cpp
  FilterDeviceEditors.cpp
  EqDeviceEditors.cpp
  CompressorDeviceEditors.cpp
  ModulationDeviceEditors.cpp
  DelayDeviceEditors.cpp
  ReverbDeviceEditors.cpp
  LfoDeviceEditors.cpp
  DeviceEditorsModule.cpp
)
