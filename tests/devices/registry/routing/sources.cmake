# The band splitters against their analytic responses; the send's model,
# older chunks and audio side in the audio-side rig.
list(APPEND VELMORA_SOURCES
  BandSplittersTest.cpp
  CrossoverDeviceTest.cpp
  CrossoverFirBankTest.cpp
  SendDeviceTest.cpp
  ../../support/EffectDeviceTestSupport.cpp
)
