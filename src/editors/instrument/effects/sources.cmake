list(APPEND VELMORA_SOURCES
  SampleEffectsMixerDeviceChainView.cpp
  SampleEffectsMixerKeyBindings.cpp
  SampleEffectsMixerView.cpp
  SampleEffectsPane.cpp
  SampleEffectsView.cpp
)
