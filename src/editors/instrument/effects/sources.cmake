list(APPEND VELMORA_SOURCES
  SampleEffectsMixerDeviceChainView.cpp
  SampleEffectsMixerView.cpp
  SampleEffectsView.cpp
)
