#pragma once

#include <bit>
#include <cstdint>

namespace velmora {

// Single-precision approximations of log2 and 2^p from the float's bit
// pattern and a rational correction of the mantissa.
inline float FastLog2(float x) {
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  // The mantissa with the exponent of 0.5: 0.5 <= m < 1.
  const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F000000u);
  return float(bits) * 1.1920928955078125e-7f - 124.22552f - 1.4980303f * m -
         1.72588f / (0.35208872f + m);
}

inline float FastPow2(float p) {
  const float offset = p < 0.0f ? 1.0f : 0.0f;
  const float c = p < -126.0f ? -126.0f : p;
  const float z = c - float(int32_t(c)) + offset;
  return std::bit_cast<float>(
      uint32_t(8388608.0f * (c + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z)));
}

// Whole numbers of floats: toward zero, and half away from zero. Values
// beyond the int range saturate; NaN gives a large negative number.
inline int32_t TruncateToInt(float value) {
  // Beyond the int range (and NaN) the callers' clamps decide; the
  // conversion stays defined.
  constexpr float kLimit = 2147483520.0f;
  if (!(value > -kLimit)) return value > 0.0f ? int32_t(kLimit) : -int32_t(kLimit);
  if (!(value < kLimit)) return int32_t(kLimit);
  return int32_t(value);
}

inline int32_t RoundHalfAwayFromZero(float value) {
  return TruncateToInt(value + (value < 0.0f ? -0.5f : 0.5f));
}

}  // namespace velmora
