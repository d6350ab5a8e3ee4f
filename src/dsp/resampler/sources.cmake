list(APPEND VELMORA_SOURCES
  Resampler.cpp
  ResamplerDecimator.cpp
  ResamplerKernels.cpp
  ResamplerState.cpp)
