list(APPEND VELMORA_SOURCES
  AllocationCounter.cpp
  ResamplerReference.cpp
  ResamplerKernelTest.cpp
  ResamplerRenderTest.cpp
  ResamplerStateTest.cpp
  ResamplerTablesTest.cpp)
