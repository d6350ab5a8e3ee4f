#pragma once

#include <cmath>
#include <cstdint>

namespace velmora {

// Rounding and power curves the character devices share.

// Full scale (32767) to 1, for stages that work on normalised samples.
inline constexpr float kToNormal = 3.0518509e-5f;

// The nearest whole number, halves away from zero, held to the 32-bit
// range; no number gives 0, since chains may carry any sample.
inline int32_t SaturatedRound(double x) {
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return 2147483647;
  if (x <= -2147483648.0) return -2147483647 - 1;
  return int32_t(x < 0.0 ? x - 0.5 : x + 0.5);
}

// 32767 x (m / 32767)^p for a whole magnitude m and p above 0, from a
// table of the logarithms of the magnitudes up to 65535 (beyond it by
// pow). The table is filled by the constructors of the devices that use
// it, before any audio side runs.
void InitMagnitudeLogs();
namespace MagnitudeLogs {
inline constexpr int64_t kCount = 65536;
// log(m / 32767) at index m.
extern double gTable[kCount];
}  // namespace MagnitudeLogs
inline double MagnitudePower(int64_t magnitude, double p) {
  if (magnitude <= 0) return 0.0;
  if (magnitude >= MagnitudeLogs::kCount) {
    return 32767.0 * std::pow(double(magnitude) / 32767.0, p);
  }
  return 32767.0 * std::exp(p * MagnitudeLogs::gTable[magnitude]);
}
// The same in single precision, for curves given in it.
inline float MagnitudePowerFloat(int64_t magnitude, float p) {
  if (magnitude <= 0) return 0.0f;
  if (magnitude >= MagnitudeLogs::kCount) {
    return 32767.0f * std::pow(float(magnitude) / 32767.0f, p);
  }
  return 32767.0f * std::exp(p * float(MagnitudeLogs::gTable[magnitude]));
}

}  // namespace velmora
