/*
 * Keeps the peak and hold levels of meters and converts between dB and positions on meter and
 * fader scales. A block with audio runs through two followers, a block without audio only decays
 * the stored levels; either way the results are sanitised or set to 0, so a NaN or infinity
 * doesn't stay in the caller's state. The levels belong to the caller and go in and out by
 * pointer, while the scale functions keep no state.
 */
#include "dsp/library/MeterLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "dsp/library/BufferRoutines.h"

namespace velmora {

namespace {

// Two pow calls per meter and block cost less than a cache: a per-thread
// cache in a loaded library would make the host's audio thread allocate its
// thread-local block on first use.
TMeterFallCoefficients Fall(float fallTime, double samples) {
  TMeterFallCoefficients coefficients;
  // With a fallTime of 1000, a step of 4 samples gives 0.5^0.004, about 0.9972, for hold and
  // 0.5^0.04, about 0.9727, for peak.
  coefficients.mHold = float(std::pow(0.5, samples / double(fallTime)));
  coefficients.mPeak = float(std::pow(0.5, samples / (0.1 * double(fallTime))));
  return coefficients;
}

// One sample of the two followers.
inline void FollowPeak(float level, TMeterFallCoefficients fall, float& fast, float& slow) {
  // A NaN level fails both comparisons and only lets the followers fall. An infinite one is taken
  // over and becomes full scale in the sanitiser at the end of the block.
  slow = level > slow ? level : slow * fall.mHold;
  fast = level > fast ? level : fast * fall.mPeak;
}

// Below this a silent channel's level is dropped instead of decayed.
constexpr float kSilentLevel = 0.001f;

// A level that is no number falls through to the sanitiser, which shows
// it as full scale.
void DecayMeterChannel(TMeterFallCoefficients decay, float& peak, float& hold) {
  peak = peak <= kSilentLevel ? 0.0f : peak * decay.mPeak;
  hold = hold <= kSilentLevel ? 0.0f : hold * decay.mHold;
  SanitizeMeterLevel(&peak);
  SanitizeMeterLevel(&hold);
}

}  // namespace

TMeterFallCoefficients MeterFallCoefficients(float fallTime) { return Fall(fallTime, 1.0); }

TMeterFallCoefficients MeterFallCoefficientsBlock(float fallTime) { return Fall(fallTime, 4.0); }

TMeterFallCoefficients MeterDecayCoefficients(float fallTime, int32_t frames) {
  return Fall(fallTime, double(frames));
}

void SanitizeMeterLevel(float* level) {
  const float value = *level;
  // Without the isfinite test a NaN would fail both comparisons and stay. Finite negative values
  // become 0, and levels between 32767 and the limit are kept.
  if (!std::isfinite(value) || value > 1310680.0f) {
    *level = 32767.0f;
  } else if (value < 0.0001f) {
    *level = 0.0f;
  }
}

void TrackPeakWithRelease(const float* samples, int32_t count, float fallTime, float* fastPeak,
                          float* slowPeak) {
  float fast = *fastPeak;
  float slow = *slowPeak;
  const TMeterFallCoefficients perSample = MeterFallCoefficients(fallTime);
  int32_t i = 0;
  // Shorter blocks skip the grouped scan and go through the last loop alone.
  if (count >= 32) {
    for (; i < count && !IsAligned16(samples + i); ++i) {
      FollowPeak(std::fabs(samples[i]), perSample, fast, slow);
    }
    const TMeterFallCoefficients perGroup = MeterFallCoefficientsBlock(fallTime);
    // One step with the group's maximum stands for four samples. Wherever in the group the peak
    // lies, its fall starts with the next group.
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

void UpdateStereoLevelMeter(const float* left, const float* right, int32_t frames, float fallTime,
                            float* peakLeft, float* peakRight, float* holdLeft, float* holdRight) {
  TrackPeakWithRelease(left, frames, fallTime, peakLeft, holdLeft);
  TrackPeakWithRelease(right, frames, fallTime, peakRight, holdRight);
}

void DecayStereoLevelMeter(int32_t frames, float fallTime, float* peakLeft, float* peakRight,
                           float* holdLeft, float* holdRight) {
  // One audible level in either channel sends the whole meter down the decay path, where each
  // level is dropped or decayed on its own. A NaN fails these tests too and so reaches the
  // sanitiser.
  const bool leftSilent = *peakLeft <= kSilentLevel && *holdLeft <= kSilentLevel;
  const bool rightSilent = *peakRight <= kSilentLevel && *holdRight <= kSilentLevel;
  if (leftSilent && rightSilent) {
    *peakLeft = *peakRight = *holdLeft = *holdRight = 0.0f;
    return;
  }
  // Only now are the pow calls worth it.
  const TMeterFallCoefficients decay = MeterDecayCoefficients(fallTime, frames);
  DecayMeterChannel(decay, *peakLeft, *holdLeft);
  DecayMeterChannel(decay, *peakRight, *holdRight);
}

TMeterScale MeterScaleAt(int32_t index) {
  static constexpr TMeterScale kScales[kNumMeterScales] = {
      {0.0f, 0.0f, TMeterScale::kSquareRoot},
      {-24.0f, 0.0f, TMeterScale::kSquareRoot},
      {-48.0f, 0.0f, TMeterScale::kSquareRoot},
      {-96.0f, 0.0f, TMeterScale::kSquareRoot}};
  return index >= 0 && index < kNumMeterScales ? kScales[index] : kScales[0];
}

float MapLevelByMeterScale(float db, const TMeterScale& scale) {
  if (std::isnan(db)) {
    return 0.0f;
  }
  if (scale.mKind == TMeterScale::kSquareRoot) {
    // From -48 to +3 dB, below is 6.93 and above 1.73, which puts 0 dB at 0.8. Then -12 dB lands
    // at 0.8 - 3.46 * 0.8 / 6.93 = 0.4 and +3 dB at 1.
    const float below = std::sqrt(std::max(-scale.mMin, 0.0f));
    const float above = std::sqrt(std::max(scale.mMax, 0.0f));
    if (below + above <= 0.0f) {
      return db >= 0.0f ? 1.0f : 0.0f;
    }
    const float zero = below / (above + below);
    if (db >= 0.0f) {
      // With no range above 0 dB, zero is 1 and the division below would be 0 / 0.
      if (above <= 0.0f) {
        return zero;
      }
      return std::min(std::sqrt(db) * (1.0f - zero) / above + zero, 1.0f);
    }
    // A scale with no range below 0 dB has its zero point at the bottom, and the division below
    // would be 0 / 0.
    if (below <= 0.0f) {
      return 0.0f;
    }
    return std::max(zero - std::sqrt(-db) * zero / below, 0.0f);
  }
  if (scale.mKind == TMeterScale::kAmplitude) {
    const auto amplitude = [](float v) {
      // At -200 dB and lower the amplitude is exactly 0, so a scale from -200 to +3 dB starts at 0
      // and puts 0 dB at 1 / 1.4125, about 0.708.
      return v == 0.0f ? 1.0f : v <= -200.0f ? 0.0f : std::pow(10.0f, v / 20.0f);
    };
    const float low = amplitude(scale.mMin);
    const float range = amplitude(scale.mMax) - low;
    if (range <= 0.0f) {
      return 0.0f;
    }
    return std::clamp((amplitude(db) - low) / range, 0.0f, 1.0f);
  }
  return 0.0f;
}

float MeterPositionForLevel(float db, int32_t scaleIndex) {
  // The test can't be left to MeterScaleAt: it falls back to entry 0, which would put levels of 0
  // dB and above at the top.
  if (scaleIndex < 0 || scaleIndex >= kNumMeterScales) {
    return 0.0f;
  }
  return MapLevelByMeterScale(db, MeterScaleAt(scaleIndex));
}

TMeterScale MixerSliderScaleAt(int32_t mode) {
  static constexpr TMeterScale kScales[] = {{-48.0f, 3.0f, TMeterScale::kSquareRoot},
                                            {-24.0f, 3.0f, TMeterScale::kSquareRoot},
                                            {-48.0f, 3.0f, TMeterScale::kSquareRoot},
                                            {-96.0f, 3.0f, TMeterScale::kSquareRoot},
                                            {-200.0f, 3.0f, TMeterScale::kAmplitude}};
  return mode >= 0 && mode < int32_t(std::size(kScales)) ? kScales[mode] : kScales[0];
}

float LevelForMixerPosition(float position, const TMeterScale& scale) {
  if (scale.mKind != TMeterScale::kSquareRoot || std::isnan(position)) {
    return scale.mMin;
  }
  const float x = std::clamp(position, 0.0f, 1.0f);
  const float below = std::sqrt(std::max(-scale.mMin, 0.0f));
  const float above = std::sqrt(std::max(scale.mMax, 0.0f));
  if (below + above <= 0.0f) {
    return 0.0f;
  }
  const float zero = below / (above + below);
  // Undoes the upper branch of the mapping: from -48 to +3 dB, 0.9 gives a root of 0.1 / (0.2 /
  // 1.73) = 0.87 and so 0.75 dB. The limit catches rounding past the maximum.
  if (x >= zero) {
    if (above <= 0.0f) {
      return 0.0f;
    }
    const float root = (x - zero) / ((1.0f - zero) / above);
    return std::min(root * root, scale.mMax);
  }
  // Here x lies below zero, so below is greater than 0 and the division holds. On the same scale
  // 0.4 gives a root of 3.46 and so -12 dB.
  const float root = (zero - x) / (zero / below);
  return std::max(-root * root, scale.mMin);
}

}  // namespace velmora
