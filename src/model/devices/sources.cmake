list(APPEND VELMORA_SOURCES
  DeviceChainFiles.cpp
  DeviceModel.cpp
  DocumentPtr.cpp
  EffectDeviceChain.cpp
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
  TrackFilterDeviceChain.cpp
  TrackMixerDevice.cpp
)
# Meta devices, their links and send devices.
list(APPEND VELMORA_SOURCES DeviceChainPlace.cpp MetaDevice.cpp MetaDeviceLink.cpp MultiSendDevice.cpp)
