#include "dsp/library/MeterLevels.h"

#include <cmath>

namespace velmora {

namespace {

// Two pow calls per meter and block cost less than a cache: a per-thread
// cache in a loaded library would make the host's audio thread allocate its
// thread-local block on first use.
TMeterFallCoefficients Fall(float fallTime, double samples) {
  TMeterFallCoefficients coefficients;
  coefficients.mHold = float(std::pow(0.5, samples / double(fallTime)));
  coefficients.mPeak = float(std::pow(0.5, samples / (0.1 * double(fallTime))));
  return coefficients;
}

}  // namespace

TMeterFallCoefficients MeterFallCoefficients(float fallTime) { return Fall(fallTime, 1.0); }

TMeterFallCoefficients MeterFallCoefficientsBlock(float fallTime) { return Fall(fallTime, 4.0); }

void SanitizeMeterLevel(float* level) {
  const float value = *level;
  if (!std::isfinite(value) || value > 1310680.0f) {
    *level = 32767.0f;
  } else if (value < 0.0001f) {
    *level = 0.0f;
  }
}

}  // namespace velmora
