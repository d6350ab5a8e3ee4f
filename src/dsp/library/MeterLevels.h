#pragma once

#include <cstdint>

namespace velmora {

// The fall of level meters. A meter channel keeps two levels in the engine's
// sample units: a slow "hold" level that falls to half in T samples and a
// fast "peak" level that falls to half in T/10 samples.

struct TMeterFallCoefficients {
  float mHold = 1.0f;
  float mPeak = 1.0f;
};

// Per sample: 0.5^(1/T) and 0.5^(1/(0.1 T)).
TMeterFallCoefficients MeterFallCoefficients(float fallTime);
// Per group of four samples: 0.5^(4/T) and 0.5^(4/(0.1 T)).
TMeterFallCoefficients MeterFallCoefficientsBlock(float fallTime);

// A level that is not finite or lies above 1310680 (40 x 32767) becomes
// 32767, one below 0.0001 becomes 0, so that views never show garbage.
void SanitizeMeterLevel(float* level);

}  // namespace velmora
