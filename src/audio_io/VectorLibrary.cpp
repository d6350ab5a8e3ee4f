#include "audio_io/VectorLibrary.h"

#include <immintrin.h>

#include <atomic>

namespace velmora {

namespace {

// Denormals-are-zero is there when the processor's MXCSR mask, as FXSAVE
// stores it, has bit 6; a stored mask of 0 means the default 0xFFBF.
bool HasDenormalsAreZero() {
  alignas(16) uint8_t area[512] = {};
  _fxsave(area);
  uint32_t mask = uint32_t(area[28]) | uint32_t(area[29]) << 8 | uint32_t(area[30]) << 16 |
                  uint32_t(area[31]) << 24;
  if (mask == 0) {
    mask = 0xFFBF;
  }
  return (mask & 0x40) != 0;
}

uint32_t DetectFeatures() {
  __builtin_cpu_init();
  uint32_t features = kVectorFeatureSse2;  // every x86-64 processor
  if (__builtin_cpu_supports("sse4.1")) features |= kVectorFeatureSse41;
  if (HasDenormalsAreZero()) features |= kVectorFeatureDenormalsAreZero;
  if (__builtin_cpu_supports("avx")) features |= kVectorFeatureAvx;
  if (__builtin_cpu_supports("avx2")) features |= kVectorFeatureAvx2;
  if (__builtin_cpu_supports("avx512f")) features |= kVectorFeatureAvx512;
  return features;
}

// 0 until detected; detection has no side effects, so racing threads store
// the same value.
std::atomic<uint32_t> gFeatures{0};

}  // namespace

uint32_t VectorProcessorFeatures() {
  uint32_t features = gFeatures.load(std::memory_order_relaxed);
  if (features == 0) {
    features = DetectFeatures();
    gFeatures.store(features, std::memory_order_relaxed);
  }
  return features;
}

uint32_t VectorProcessorType() {
  const uint32_t features = VectorProcessorFeatures();
  if (features & kVectorFeatureAvx512) return kVectorProcessorAvx512;
  if (features & kVectorFeatureAvx2) return kVectorProcessorAvx2;
  if (features & kVectorFeatureAvx) return kVectorProcessorAvx;
  if (features & kVectorFeatureSse41) return kVectorProcessorSse41;
  return kVectorProcessorSse2;
}

}  // namespace velmora
