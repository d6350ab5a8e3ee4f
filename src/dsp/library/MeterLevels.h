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

// Over a silent block of `frames`: 0.5^(n/T) and 0.5^(n/(0.1 T)).
TMeterFallCoefficients MeterDecayCoefficients(float fallTime, int32_t frames);

// A level that is not finite or lies above 1310680 (40 x 32767) becomes
// 32767, one below 0.0001 becomes 0, so that views never show garbage.
void SanitizeMeterLevel(float* level);

// Two peak followers with release over a block: each level jumps up to a
// larger |x| and otherwise falls (the slow one to half in `fallTime`
// samples, the fast one in a tenth of that); both are sanitised at the
// end. Long blocks are scanned four samples at a time.
void TrackPeakWithRelease(const float* samples, int32_t count, float fallTime, float* fastPeak,
                          float* slowPeak);

// A stereo meter over a block with audio: both channels tracked as above.
void UpdateStereoLevelMeter(const float* left, const float* right, int32_t frames, float fallTime,
                            float* peakLeft, float* peakRight, float* holdLeft, float* holdRight);
// A stereo meter over a block without audio: levels at or below 0.001 drop
// to 0, the others fall by the block's decay.
void DecayStereoLevelMeter(int32_t frames, float fallTime, float* peakLeft, float* peakRight,
                           float* holdLeft, float* holdRight);

}  // namespace velmora
