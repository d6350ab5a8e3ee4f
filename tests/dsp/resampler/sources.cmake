list(APPEND VELMORA_SOURCES
  ResamplerReference.cpp
  ResamplerKernelTest.cpp
  ResamplerRenderTest.cpp
  ResamplerStateTest.cpp
  ResamplerTablesTest.cpp)
