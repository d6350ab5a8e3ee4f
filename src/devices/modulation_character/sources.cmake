list(APPEND VELMORA_SOURCES
  Chorus2Device.cpp
  Chorus2DspDevice.cpp
  DcOffsetDevice.cpp
  DcOffsetDspDevice.cpp
  Flanger2Device.cpp
  Flanger2DspDevice.cpp
  GainerDevice.cpp
  GainerDspDevice.cpp
  LfoDspDevice.cpp
  LfoEffectDevice.cpp
  ModulationCharacterDevices.cpp
  Phaser2Device.cpp
  Phaser2DspDevice.cpp
  RingMod2Device.cpp
  RingMod2DspDevice.cpp
)
# Stereo width and pseudo-surround.
list(APPEND VELMORA_SOURCES StereoExpanderDevice.cpp StereoExpanderDspDevice.cpp)
# Distortion and character.
list(APPEND VELMORA_SOURCES
  CabinetData.cpp
  CabinetSimulatorDevice.cpp
  CabinetSimulatorDspDevice.cpp
  CabinetTable.cpp
  CharacterMath.cpp
  Distortion2Device.cpp
  Distortion2DspDevice.cpp
  ExciterDevice.cpp
  ExciterDspDevice.cpp
  FilterDistortionDevice.cpp
  FilterDistortionDspDevice.cpp
  Lofi2Device.cpp
  Lofi2DspDevice.cpp
  OversampledDspDevice.cpp
)
# The testing devices: a known delay for delay compensation, and a host for
# one compiled signal-processing program.
list(APPEND VELMORA_SOURCES PdcTestDelayDevice.cpp PdcTestDelayDspDevice.cpp FaustDevice.cpp
  FaustDspDevice.cpp)
# The tempo-synced stutter.
list(APPEND VELMORA_SOURCES RepeaterDevice.cpp RepeaterDspDevice.cpp)
