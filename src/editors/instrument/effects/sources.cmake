list(APPEND VELMORA_SOURCES
  SampleEffectsMixerDeviceChainView.cpp
  SampleEffectsMixerView.cpp
  SampleEffectsPane.cpp
  SampleEffectsView.cpp
)
