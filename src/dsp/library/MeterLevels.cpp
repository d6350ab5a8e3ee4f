#include "dsp/library/MeterLevels.h"

#include <cmath>

namespace velmora {

namespace {

// One cache per calling thread: meters of many tracks run on the audio
// worker threads at once.
struct TFallCache {
  float mFallTime = 0.0f;
  bool mValid = false;
  TMeterFallCoefficients mCoefficients;
};

TMeterFallCoefficients CachedFall(TFallCache& cache, float fallTime, double samples) {
  if (!cache.mValid || cache.mFallTime != fallTime) {
    cache.mCoefficients.mHold = float(std::pow(0.5, samples / double(fallTime)));
    cache.mCoefficients.mPeak = float(std::pow(0.5, samples / (0.1 * double(fallTime))));
    cache.mFallTime = fallTime;
    cache.mValid = true;
  }
  return cache.mCoefficients;
}

}  // namespace

TMeterFallCoefficients MeterFallCoefficients(float fallTime) {
  thread_local TFallCache sCache;
  return CachedFall(sCache, fallTime, 1.0);
}

TMeterFallCoefficients MeterFallCoefficientsBlock(float fallTime) {
  thread_local TFallCache sCache;
  return CachedFall(sCache, fallTime, 4.0);
}

void SanitizeMeterLevel(float* level) {
  const float value = *level;
  if (!std::isfinite(value) || value > 1310680.0f) {
    *level = 32767.0f;
  } else if (value < 0.0001f) {
    *level = 0.0f;
  }
}

}  // namespace velmora
