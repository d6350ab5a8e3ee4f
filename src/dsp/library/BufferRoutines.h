#pragma once

#include <cstdint>

namespace velmora {

// The block buffer routines and the flush-to-zero guard the DSP library
// calls. The library starts with plain loops; the audio layer, which sits
// above it, installs its vector routines at start-up.
struct TDspBufferRoutines {
  void (*mZeroStereoFloatBuffers)(float* left, float* right, int32_t frames);
  void (*mCopyFloatBuffer)(const float* source, float* destination, int32_t count);
  // destination[i] = sqrt(re^2 + im^2) for the first 8192 values.
  void (*mComplexMagnitude8192)(const float* real, const float* imaginary, float* destination);
  // accumulator[i] += a[i] x b[i] over count complex values stored as
  // (real, imaginary) pairs.
  void (*mComplexMultiplyAccumulate)(const float* a, const float* b, float* accumulator,
                                     int32_t count);
  // Saves the floating-point control state and sets flush-to-zero (and
  // denormals-are-zero where the processor has it); the result goes back to
  // the matching leave.
  uint32_t (*mEnterFlushToZeroMode)();
  void (*mLeaveFlushToZeroMode)(uint32_t savedState);
};

// The largest magnitude of a buffer's samples, in their own units. A NaN
// sample is passed over, as std::max does.
float BufferPeak(const float* buffer, int32_t frames);

// Whether a buffer starts on a 16-byte boundary, where the four-sample
// loops may take it.
inline bool IsAligned16(const void* pointer) {
  return (reinterpret_cast<uintptr_t>(pointer) & 15u) == 0;
}

// The plain loops.
const TDspBufferRoutines& PlainDspBufferRoutines();
// Installs other routines (null: the plain loops). Done once, before audio
// runs; the routines are read without a lock.
void SetDspBufferRoutines(const TDspBufferRoutines* routines);
const TDspBufferRoutines& DspBufferRoutines();

inline void ZeroStereoFloatBuffers(float* left, float* right, int32_t frames) {
  DspBufferRoutines().mZeroStereoFloatBuffers(left, right, frames);
}
inline void CopyFloatBuffer(const float* source, float* destination, int32_t count) {
  DspBufferRoutines().mCopyFloatBuffer(source, destination, count);
}
inline void ComplexMagnitude8192(const float* real, const float* imaginary, float* destination) {
  DspBufferRoutines().mComplexMagnitude8192(real, imaginary, destination);
}
inline void ComplexMultiplyAccumulate(const float* a, const float* b, float* accumulator,
                                      int32_t count) {
  DspBufferRoutines().mComplexMultiplyAccumulate(a, b, accumulator, count);
}
inline uint32_t EnterFlushToZeroMode() { return DspBufferRoutines().mEnterFlushToZeroMode(); }
inline void LeaveFlushToZeroMode(uint32_t savedState) {
  DspBufferRoutines().mLeaveFlushToZeroMode(savedState);
}

// Holds flush-to-zero mode for a scope.
class TFlushToZeroScope {
 public:
  TFlushToZeroScope() : mSavedState(EnterFlushToZeroMode()) {}
  ~TFlushToZeroScope() { LeaveFlushToZeroMode(mSavedState); }
  TFlushToZeroScope(const TFlushToZeroScope&) = delete;
  TFlushToZeroScope& operator=(const TFlushToZeroScope&) = delete;

 private:
  uint32_t mSavedState;
};

}  // namespace velmora
