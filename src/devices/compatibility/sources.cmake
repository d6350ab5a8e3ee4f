list(APPEND VELMORA_SOURCES CompatibilityDevices.cpp CompatibilityFrame.cpp FilterBankDevice.cpp
  FilterBankDspDevice.cpp Filter1Device.cpp Filter1DspDevice.cpp Filter2Device.cpp
  Filter2DspDevice.cpp Filter3Device.cpp Filter3DspDevice.cpp)
# The character and modulation effects.
list(APPEND VELMORA_SOURCES ChorusDevice.cpp ChorusDspDevice.cpp DistortionDevice.cpp
  DistortionDspDevice.cpp FlangerDevice.cpp FlangerDspDevice.cpp LofiDevice.cpp LofiDspDevice.cpp
  ModulationConverters.cpp PhaserDevice.cpp PhaserDspDevice.cpp RingModDevice.cpp
  RingModDspDevice.cpp)
# Time and dynamics effects.
list(APPEND VELMORA_SOURCES CombDevice.cpp CombDspDevice.cpp GateDevice.cpp GateDspDevice.cpp
  Reverb2Device.cpp Reverb2DspDevice.cpp ShaperDevice.cpp ShaperDspDevice.cpp StutterDevice.cpp
  StutterDspDevice.cpp)
# The controller devices.
list(APPEND VELMORA_SOURCES FormulaMetaDevice.cpp FormulaMetaDspDevice.cpp MidiCCDevice.cpp
  MidiCCDspDevice.cpp)
