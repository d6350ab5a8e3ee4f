list(APPEND VELMORA_SOURCES
  DeviceModel.cpp
  DocumentPtr.cpp
  FilterDevice.cpp
  FilterDeviceContainer.cpp
  FilterDeviceFactory.cpp
  FilterDeviceGraph.cpp
  FilterDeviceParameter.cpp
  FilterDevicePort.cpp
  FilterDevicePreset.cpp
  FilterDevicePresets.cpp
  MidiMapping.cpp
  ParameterConverters.cpp
  SampleMixerDevice.cpp
  Timeline.cpp
)
