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

// A dB scale of meters and faders. Kind 1 spreads dB by their square root
// around a zero point, kind 0 is linear in amplitude between the bounds.
struct TMeterScale {
  enum TKind : int32_t { kAmplitude = 0, kSquareRoot = 1 };
  float mMin = -48.0f;
  float mMax = 0.0f;
  int32_t mKind = kSquareRoot;
};

// The meter scales by meter mode: entry 0 has no range; 1..3 reach from
// -24, -48 and -96 dB up to 0 dB.
inline constexpr int32_t kNumMeterScales = 4;
TMeterScale MeterScaleAt(int32_t index);

// The position 0..1 of a level in dB. A scale without range (min = max =
// 0) puts 0 dB and above at the top and all else at the bottom; an unknown
// kind and a NaN level give 0.
float MapLevelByMeterScale(float db, const TMeterScale& scale);
// The same on the meter scale of that index (0 outside the table).
float MeterPositionForLevel(float db, int32_t scaleIndex);

// The scales of mixer faders by meter mode: modes 1..3 reach from -24, -48
// and -96 dB up to +3 dB on the square-root curve, mode 4 is linear in
// amplitude from -200 dB; mode 0 and unknown modes use mode 2's.
TMeterScale MixerSliderScaleAt(int32_t mode);
// The level in dB at a position 0..1 of a square-root scale, the inverse of
// MapLevelByMeterScale: the position is limited to 0..1, the level to the
// scale's bounds. Other kinds and a NaN position give the scale's minimum.
float LevelForMixerPosition(float position, const TMeterScale& scale);

}  // namespace velmora
