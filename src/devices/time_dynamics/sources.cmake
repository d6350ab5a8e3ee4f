list(APPEND VELMORA_SOURCES TimeDynamicsDevices.cpp)
# The two algorithmic reverbs.
list(APPEND VELMORA_SOURCES ReverbDevice.cpp ReverbImpl.cpp ReverbDspDevice.cpp Reverb3Device.cpp
  Reverb3DspDevice.cpp)
# The filters and equalisers: the oversampled filter frame, the analogue
# and digital filters, the comb and the three equalisers.
list(APPEND VELMORA_SOURCES FilterFrameDevice.cpp FilterFrameDspDevice.cpp AnalogFilterDevice.cpp
  AnalogFilterDspDevice.cpp DigitalFilterDevice.cpp DigitalFilterDspDevice.cpp Comb2Device.cpp
  Comb2DspDevice.cpp MultiBandEqDevice.cpp MultiBandEqDspDevice.cpp MixerEqDevice.cpp
  MixerEqDspDevice.cpp)
# The convolution reverb: its model, impulse loading and the preparing thread.
list(APPEND VELMORA_SOURCES ConvolverDevice.cpp ConvolverDspDevice.cpp)
# The tempo-synced delays.
list(APPEND VELMORA_SOURCES LineSyncedTime.cpp DelayDevice.cpp DelayDspDevice.cpp MultitapDevice.cpp
  MultitapDspDevice.cpp)
# The dynamics: compressors, gate and maximiser with their meters.
list(APPEND VELMORA_SOURCES DynamicsMeters.cpp CompressorDevice.cpp CompressorDspDevice.cpp
  BusCompressorDevice.cpp BusCompressorDspDevice.cpp Gate2Device.cpp Gate2DspDevice.cpp
  MaximizerDevice.cpp MaximizerDspDevice.cpp)
