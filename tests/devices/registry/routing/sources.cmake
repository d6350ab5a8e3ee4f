# The band splitters against their analytic responses; the send's model,
# older chunks and audio side in the audio-side rig.
list(APPEND VELMORA_SOURCES
  BandSplittersTest.cpp
  CrossoverDeviceTest.cpp
  CrossoverDspDeviceTest.cpp
  CrossoverFirBankTest.cpp
  InputDevicesTest.cpp
  SendDeviceTest.cpp
  RoutingSongRig.cpp
  ../../support/EffectDeviceTestSupport.cpp
)
