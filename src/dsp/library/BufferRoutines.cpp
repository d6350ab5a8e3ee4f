/*
 * Holds the table of buffer routines behind one atomic pointer, which starts at the plain loops
 * and can be switched to another table. The wrappers load the pointer on each call, so an
 * installed table must stay alive as long as calls are made. The peak search is not part of the
 * table.
 */
#include "dsp/library/BufferRoutines.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace velmora {

namespace {

void PlainZeroStereoFloatBuffers(float* left, float* right, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    left[i] = 0.0f;
    right[i] = 0.0f;
  }
}

void PlainCopyFloatBuffer(const float* source, float* destination, int32_t count) {
  for (int32_t i = 0; i < count; ++i) destination[i] = source[i];
}

void PlainComplexMagnitude8192(const float* real, const float* imaginary, float* destination) {
  // The guard goes through the installed table, so its mode routines may not be the plain ones.
  TFlushToZeroScope flushToZero;
  for (int32_t i = 0; i < 8192; ++i)
    destination[i] = std::sqrt(real[i] * real[i] + imaginary[i] * imaginary[i]);
}

void PlainComplexMultiplyAccumulate(const float* a, const float* b, float* accumulator,
                                    int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    // Example: (1 + 2i)(3 + 4i) adds 3 - 8 = -5 and 4 + 6 = 10. The arrays hold 2 * count floats.
    const float re = a[2 * i] * b[2 * i] - a[2 * i + 1] * b[2 * i + 1];
    const float im = a[2 * i] * b[2 * i + 1] + a[2 * i + 1] * b[2 * i];
    accumulator[2 * i] += re;
    accumulator[2 * i + 1] += im;
  }
}

// Flush-to-zero (bit 15) and denormals-are-zero (bit 6) of the SSE control
// register.
constexpr uint32_t kFlushToZeroBits = 0x8040;

uint32_t PlainEnterFlushToZeroMode() {
  const uint32_t saved = _mm_getcsr();
  // Only adds bits, keeping rounding mode and exception masks. Nested scopes work because each
  // restores what it found.
  _mm_setcsr(saved | kFlushToZeroBits);
  return saved;
}

void PlainLeaveFlushToZeroMode(uint32_t savedState) { _mm_setcsr(savedState); }

const TDspBufferRoutines kPlainRoutines = {
    &PlainZeroStereoFloatBuffers,    &PlainCopyFloatBuffer,      &PlainComplexMagnitude8192,
    &PlainComplexMultiplyAccumulate, &PlainEnterFlushToZeroMode, &PlainLeaveFlushToZeroMode};

std::atomic<const TDspBufferRoutines*> gRoutines{&kPlainRoutines};

}  // namespace

const TDspBufferRoutines& PlainDspBufferRoutines() { return kPlainRoutines; }

void SetDspBufferRoutines(const TDspBufferRoutines* routines) {
  // Release pairs with the acquire in the reader, which then sees the table's contents complete.
  gRoutines.store(routines ? routines : &kPlainRoutines, std::memory_order_release);
}

[[gnu::hot]] const TDspBufferRoutines& DspBufferRoutines() {
  return *gRoutines.load(std::memory_order_acquire);
}

// Four lanes' maxima, then combined: a maximum is one of its inputs, so the
// order does not change it.
float BufferPeak(const float* buffer, int32_t frames) {
  using TFloat4 = float __attribute__((vector_size(16)));
  using TBits4 = uint32_t __attribute__((vector_size(16)));
  TFloat4 lanes = {};
  int32_t i = 0;
  for (; i + 4 <= frames; i += 4) {
    TBits4 bits;
    // Copying allows a buffer of any alignment.
    std::memcpy(&bits, buffer + i, sizeof(bits));
    const TFloat4 magnitude = TFloat4(bits & 0x7fffffffu);
    // A comparison with NaN is false, so the lane keeps its maximum.
    lanes = lanes < magnitude ? magnitude : lanes;
  }
  float peak = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
  // The rest: of 10 frames, 8 went through the lanes and 2 come here. No frames give 0.
  for (; i < frames; ++i) {
    peak = std::max(peak, std::fabs(buffer[i]));
  }
  return peak;
}

}  // namespace velmora
