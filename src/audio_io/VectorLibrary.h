#pragma once

#include <cstdint>

namespace velmora {

// What the processor offers the vector routines, detected once per process.
enum : uint32_t {
  kVectorFeatureSse2 = 0x1,
  kVectorFeatureSse41 = 0x2,
  kVectorFeatureDenormalsAreZero = 0x4,
  kVectorFeatureAvx = 0x8,
  kVectorFeatureAvx2 = 0x10,
  kVectorFeatureAvx512 = 0x20
};

// The code of the widest instruction set the routines run on, logged at
// start-up.
enum : uint32_t {
  kVectorProcessorSse2 = 0x20,
  kVectorProcessorSse41 = 0x41,
  kVectorProcessorAvx = 0x100,
  kVectorProcessorAvx2 = 0x200,
  kVectorProcessorAvx512 = 0x400
};

uint32_t VectorProcessorFeatures();
uint32_t VectorProcessorType();

}  // namespace velmora
