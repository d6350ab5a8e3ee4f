#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "dsp/library/DspTestSupport.h"

namespace velmora {

namespace CrossoverTest {

// The two bands of one channel for an input sample.
using TSplitStep = std::function<void(float x, float& low, float& high)>;

struct TBands {
  std::vector<float> mLow;
  std::vector<float> mHigh;
};

inline TBands SplitImpulse(const TSplitStep& step, int32_t frames) {
  TBands bands{std::vector<float>(size_t(frames)), std::vector<float>(size_t(frames))};
  for (int32_t n = 0; n < frames; ++n)
    step(n == 0 ? 1.0f : 0.0f, bands.mLow[size_t(n)], bands.mHigh[size_t(n)]);
  return bands;
}

inline double Decibels(double magnitude) { return 20.0 * std::log10(magnitude); }

// The bilinear Linkwitz-Riley magnitudes of a split at fc whose bands are
// Butterworth filters of the given order squared: the low band
// 1 / (1 + r^2n), the high band r^2n / (1 + r^2n), r the prewarped ratio.
inline double AnalyticBand(double f, double fc, double fs, int32_t order, bool high) {
  const double r = std::tan(DspTest::kPi * f / fs) / std::tan(DspTest::kPi * fc / fs);
  const double p = std::pow(r, 2.0 * order);
  return (high ? p : 1.0) / (1.0 + p);
}

// Bands against the analytic response, -6 dB each at the split, the sum
// flat within 0.01 dB from 20 Hz to 20 kHz (or 0.45 of the rate). The bands
// are compared linearly: the float samples between the sections leave an
// error of a few 1e-4 where the poles sit near 1, whatever the band's level.
inline void ExpectLinkwitzRiley(const TBands& bands, int32_t order, double fc, double fs) {
  std::vector<float> sum(bands.mLow.size());
  for (size_t n = 0; n < sum.size(); ++n) sum[n] = bands.mLow[n] + bands.mHigh[n];
  const auto magnitude = [&](const std::vector<float>& x, double f) {
    return std::abs(DspTest::SpectrumAt(x, f, fs));
  };
  const auto measured = [&](const std::vector<float>& x, double f) {
    return Decibels(magnitude(x, f));
  };
  for (double f = 20.0; f <= std::min(20000.0, 0.45 * fs); f *= 1.12) {
    SCOPED_TRACE(f);
    EXPECT_NEAR(0.0, measured(sum, f), 0.01);
    for (bool high : {false, true})
      EXPECT_NEAR(AnalyticBand(f, fc, fs, order, high),
                  magnitude(high ? bands.mHigh : bands.mLow, f), 1e-3);
  }
  if (fc < 0.45 * fs) {
    EXPECT_NEAR(-6.0206, measured(bands.mLow, fc), 0.01);
    EXPECT_NEAR(-6.0206, measured(bands.mHigh, fc), 0.01);
  }
}

// The slope of each band in dB per octave, two to four octaves away from
// the split on its stop side (where float samples can still show it).
inline double StopSlope(const std::vector<float>& band, double from, double to, double fs) {
  return Decibels(std::abs(DspTest::SpectrumAt(band, from, fs))) -
         Decibels(std::abs(DspTest::SpectrumAt(band, to, fs)));
}

}  // namespace CrossoverTest

}  // namespace velmora
