list(APPEND VELMORA_SOURCES
  ClipboardDocuments.cpp
  DeviceChainFiles.cpp
  DeviceModel.cpp
  DocumentPtr.cpp
  EffectDeviceChain.cpp
  Envelope.cpp
  EnvelopeEdits.cpp
  EnvelopeSelection.cpp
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
  PlayerDspDeviceFactory.cpp
  SampleMixerDevice.cpp
  Timeline.cpp
  TrackFilterDeviceChain.cpp
  TrackMixerDevice.cpp
)
# Meta devices, their links and send devices, and the corrections of
# older chains' links.
list(APPEND VELMORA_SOURCES DeviceChainPlace.cpp DeviceChainUpgrades.cpp MetaDevice.cpp MetaDeviceLink.cpp MultiSendDevice.cpp)
# What the readers of older device chunks share.
list(APPEND VELMORA_SOURCES LegacyChunks.cpp)
# Hosted plug-ins: the device, its stored state and its programs.
list(APPEND VELMORA_SOURCES AudioPluginDevice.cpp AudioPluginDeviceFactory.cpp AudioPluginDevicePresets.cpp AudioPluginDeviceState.cpp)
# The device view factory's creator table, which the device registry fills
# while the instance starts, below the views that the creators make.
list(APPEND VELMORA_SOURCES FilterDeviceViewFactory.cpp)
