#include "audio_io/BufferOperations.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "audio_io/AudioPlayer.h"
#include "dsp/library/MeterLevels.h"

// The element-wise loops come in one copy per vector unit; the loader picks
// the one the processor runs best.
#define VELMORA_VECTOR_LOOP __attribute__((target_clones("avx2", "default")))

namespace velmora {

namespace {

// ---- the loops

VELMORA_VECTOR_LOOP void AddLoop(const float* __restrict source, float* __restrict destination, int32_t count) {
  for (int32_t i = 0; i < count; ++i) destination[i] += source[i];
}

VELMORA_VECTOR_LOOP void ScaleLoop(const float* __restrict source, float* __restrict destination, int32_t count,
                                   float gain) {
  for (int32_t i = 0; i < count; ++i) destination[i] = source[i] * gain;
}

VELMORA_VECTOR_LOOP void ScaleInPlaceLoop(float* buffer, int32_t count, float gain) {
  for (int32_t i = 0; i < count; ++i) buffer[i] *= gain;
}

VELMORA_VECTOR_LOOP void MixLoop(const float* __restrict source, float* __restrict destination, int32_t count,
                                 float gain) {
  for (int32_t i = 0; i < count; ++i) destination[i] += source[i] * gain;
}

VELMORA_VECTOR_LOOP void SumScaledLoop(const float* __restrict a, const float* __restrict b,
                                       float* __restrict destination, int32_t count, float gain) {
  for (int32_t i = 0; i < count; ++i) destination[i] = (a[i] + b[i]) * gain;
}

VELMORA_VECTOR_LOOP void ClipLoop(float* buffer, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const float value = buffer[i];
    buffer[i] = value < -32768.0f ? -32768.0f : (value > 32767.0f ? 32767.0f : value);
  }
}

VELMORA_VECTOR_LOOP void MagnitudeLoop(const float* __restrict real, const float* __restrict imaginary,
                                       float* __restrict destination, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    destination[i] = __builtin_sqrtf(real[i] * real[i] + imaginary[i] * imaginary[i]);
  }
}

VELMORA_VECTOR_LOOP void ComplexLoop(const float* __restrict a, const float* __restrict b,
                                     float* __restrict accumulator, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const float ar = a[2 * i];
    const float ai = a[2 * i + 1];
    const float br = b[2 * i];
    const float bi = b[2 * i + 1];
    accumulator[2 * i] += ar * br - ai * bi;
    accumulator[2 * i + 1] += ar * bi + ai * br;
  }
}

// Summed in order: the vector unit must not change a mean's rounding.
float Sum(const float* buffer, int32_t count) {
  float sum = 0.0f;
  for (int32_t i = 0; i < count; ++i) sum += buffer[i];
  return sum;
}

float Mean(const float* buffer, int32_t count) { return count > 0 ? Sum(buffer, count) * (1.0f / float(count)) : 0.0f; }

bool IsAligned16(const void* pointer) { return (reinterpret_cast<uintptr_t>(pointer) & 15u) == 0; }

// One sample of the two followers.
inline void FollowPeak(float level, TMeterFallCoefficients fall, float& fast, float& slow) {
  slow = level > slow ? level : slow * fall.mHold;
  fast = level > fast ? level : fast * fall.mPeak;
}

}  // namespace

// ---- copies

void CopyDoubleBuffer(const double* source, double* destination, int32_t count) {
  if (count > 0) std::memcpy(destination, source, sizeof(double) * size_t(count));
}

void VectorCopyFloatBuffer(const float* source, float* destination, int32_t count) {
  if (count > 0) std::memcpy(destination, source, sizeof(float) * size_t(count));
}

void CopyStereoFloatBuffers(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                            float* destinationRight, int32_t frames) {
  VectorCopyFloatBuffer(sourceLeft, destinationLeft, frames);
  VectorCopyFloatBuffer(sourceRight, destinationRight, frames);
}

void CopyStereoAndMeasure(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                          float* destinationRight, int32_t frames, float* meanLeft, float* meanRight) {
  *meanLeft = Mean(sourceLeft, frames);
  *meanRight = Mean(sourceRight, frames);
  CopyStereoFloatBuffers(sourceLeft, sourceRight, destinationLeft, destinationRight, frames);
}

// ---- clearing

void ZeroFloatBuffer(float* buffer, int32_t count) {
  if (count > 0) std::memset(buffer, 0, sizeof(float) * size_t(count));
}

void ZeroDoubleBuffer(double* buffer, int32_t count) {
  if (count > 0) std::memset(buffer, 0, sizeof(double) * size_t(count));
}

void VectorZeroStereoFloatBuffers(float* left, float* right, int32_t frames) {
  ZeroFloatBuffer(left, frames);
  ZeroFloatBuffer(right, frames);
}

void ZeroDoubleBlocks128(double* first, double* second) {
  ZeroDoubleBuffer(first, 128);
  ZeroDoubleBuffer(second, 128);
}

// ---- arithmetic

void AddFloatBuffer(const float* source, float* destination, int32_t count) {
  TScopedAudioFloatingPointMode mode;
  AddLoop(source, destination, count);
}

void AddStereoFloatBuffers(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                           float* destinationRight, int32_t frames) {
  TScopedAudioFloatingPointMode mode;
  AddLoop(sourceLeft, destinationLeft, frames);
  AddLoop(sourceRight, destinationRight, frames);
}

void ScaleFloatBuffer(const float* source, float* destination, int32_t count, float gain) {
  TScopedAudioFloatingPointMode mode;
  if (source == destination) {
    ScaleInPlaceLoop(destination, count, gain);
  } else {
    ScaleLoop(source, destination, count, gain);
  }
}

void ScaleStereoFloatBuffers(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                             float* destinationRight, int32_t frames, float gain) {
  ScaleFloatBuffer(sourceLeft, destinationLeft, frames, gain);
  ScaleFloatBuffer(sourceRight, destinationRight, frames, gain);
}

void ScaleFloatBufferInPlace(float* buffer, int32_t count, float gain) {
  TScopedAudioFloatingPointMode mode;
  ScaleInPlaceLoop(buffer, count, gain);
}

void ScaleStereoFloatBuffersInPlace(float* left, float* right, int32_t frames, float gain) {
  TScopedAudioFloatingPointMode mode;
  ScaleInPlaceLoop(left, frames, gain);
  ScaleInPlaceLoop(right, frames, gain);
}

void ScaleStereoInPlaceAndMeasure(float* left, float* right, int32_t frames, float gain, float* meanLeft,
                                  float* meanRight) {
  TScopedAudioFloatingPointMode mode;
  *meanLeft = Mean(left, frames) * gain;
  *meanRight = Mean(right, frames) * gain;
  ScaleInPlaceLoop(left, frames, gain);
  ScaleInPlaceLoop(right, frames, gain);
}

void ScaleStereoToInt16AndMeasure(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                                  float* destinationRight, int32_t frames, float* meanLeft, float* meanRight) {
  TScopedAudioFloatingPointMode mode;
  *meanLeft = Mean(sourceLeft, frames) * 32767.0f;
  *meanRight = Mean(sourceRight, frames) * 32767.0f;
  ScaleFloatBuffer(sourceLeft, destinationLeft, frames, 32767.0f);
  ScaleFloatBuffer(sourceRight, destinationRight, frames, 32767.0f);
}

void SumToScaledBuffer(const float* a, const float* b, float* destination, int32_t count) {
  TScopedAudioFloatingPointMode mode;
  SumScaledLoop(a, b, destination, count, float(32769.0 / 2147483648.0));
}

void MixStereoWithGain(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                       float* destinationRight, int32_t frames, float gain) {
  MixStereoWithGains(sourceLeft, sourceRight, destinationLeft, destinationRight, frames, gain, gain);
}

void MixStereoWithGains(const float* sourceLeft, const float* sourceRight, float* destinationLeft,
                        float* destinationRight, int32_t frames, float gainLeft, float gainRight) {
  TScopedAudioFloatingPointMode mode;
  MixLoop(sourceLeft, destinationLeft, frames, gainLeft);
  MixLoop(sourceRight, destinationRight, frames, gainRight);
}

void ClipToInt16Range(float* buffer, int32_t count) { ClipLoop(buffer, count); }

void ClipStereoToInt16Range(float* left, float* right, int32_t frames) {
  ClipLoop(left, frames);
  ClipLoop(right, frames);
}

// ---- means

void MeanOfFloatBuffer(const float* buffer, int32_t count, float* mean) { *mean = Mean(buffer, count); }

void MeanOfStereoFloatBuffers(const float* left, const float* right, int32_t frames, float* meanLeft,
                              float* meanRight) {
  *meanLeft = Mean(left, frames);
  *meanRight = Mean(right, frames);
}

// ---- complex values

void ComplexMultiplyAccumulate(const float* a, const float* b, float* accumulator, int32_t count) {
  if (count >= 9 && IsAligned16(a) && IsAligned16(b) && IsAligned16(accumulator)) {
    TScopedAudioFloatingPointMode mode;
    ComplexLoop(a, b, accumulator, count);
  } else {
    ComplexLoop(a, b, accumulator, count);
  }
}

void VectorComplexMagnitude8192(const float* real, const float* imaginary, float* destination) {
  TScopedAudioFloatingPointMode mode;
  MagnitudeLoop(real, imaginary, destination, 8192);
}

void AbsFloat2(float* pair) {
  pair[0] = std::fabs(pair[0]);
  pair[1] = std::fabs(pair[1]);
}

// ---- peaks

void TrackPeakWithRelease(const float* samples, int32_t count, float fallTime, float* fastPeak, float* slowPeak) {
  float fast = *fastPeak;
  float slow = *slowPeak;
  const TMeterFallCoefficients perSample = MeterFallCoefficients(fallTime);
  int32_t i = 0;
  if (count >= 32) {
    for (; i < count && !IsAligned16(samples + i); ++i) {
      FollowPeak(std::fabs(samples[i]), perSample, fast, slow);
    }
    const TMeterFallCoefficients perGroup = MeterFallCoefficientsBlock(fallTime);
    for (; i + 4 <= count; i += 4) {
      const float a = std::fmax(std::fabs(samples[i]), std::fabs(samples[i + 1]));
      const float b = std::fmax(std::fabs(samples[i + 2]), std::fabs(samples[i + 3]));
      FollowPeak(std::fmax(a, b), perGroup, fast, slow);
    }
  }
  for (; i < count; ++i) {
    FollowPeak(std::fabs(samples[i]), perSample, fast, slow);
  }
  SanitizeMeterLevel(&fast);
  SanitizeMeterLevel(&slow);
  *fastPeak = fast;
  *slowPeak = slow;
}

}  // namespace velmora
