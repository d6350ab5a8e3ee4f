list(APPEND VELMORA_SOURCES
  DeviceModel.cpp
  FilterDevice.cpp
  FilterDeviceParameter.cpp
  FilterDevicePort.cpp
  FilterDevicePreset.cpp
  FilterDevicePresets.cpp
  MidiMapping.cpp
  ParameterConverters.cpp
  SampleMixerDevice.cpp
)
