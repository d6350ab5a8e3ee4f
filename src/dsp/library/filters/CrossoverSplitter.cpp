#include "dsp/library/filters/CrossoverSplitter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/library/CurveTables.h"

namespace velmora {

double HeldSplitFrequency(double frequency, double sampleRate) {
  // 0.4999 keeps the 22040 Hz top of the range unchanged at 44100 Hz.
  return std::min(frequency, 0.4999 * sampleRate);
}

TCrossoverSplitter::TCrossoverSplitter() {
  SetSplitPosition(0.0f);
  Reset();
}

void TCrossoverSplitter::SetSplitPosition(float x) {
  mSplitFrequency = 10.0 + 22030.0 * ExpCurveLookup(x);
  UpdateCoefficients();
}

void TCrossoverSplitter::SetSampleRate(float rate) {
  // A rate that is not positive would give no design at all.
  if (!(rate > 0.0f)) return;
  mSampleRate = rate;
  UpdateCoefficients();
}

double TCrossoverSplitter::DesignedFrequency() const {
  return HeldSplitFrequency(mSplitFrequency, mSampleRate);
}

void TCrossoverSplitter::UpdateCoefficients() {
  // Bilinear transform, prewarped at the split.
  const double frequency = DesignedFrequency();
  const double wc = 2.0 * std::numbers::pi * frequency;
  const double k = wc / std::tan(std::numbers::pi * frequency / mSampleRate);
  const double wc2 = wc * wc;
  const double k2 = k * k;
  const double d = k2 + wc2 + 2.0 * k * wc;
  mCoefficients[kA1] = (2.0 * wc2 - 2.0 * k2) / d;
  mCoefficients[kA2] = (k2 - 2.0 * k * wc + wc2) / d;
  mCoefficients[kLowB0] = wc2 / d;
  mCoefficients[kLowB1] = 2.0 * wc2 / d;
  mCoefficients[kLowB2] = wc2 / d;
  mCoefficients[kHighB0] = k2 / d;
  mCoefficients[kHighB1] = -2.0 * k2 / d;
  mCoefficients[kHighB2] = k2 / d;
}

void TCrossoverSplitter::Reset() {
  for (int32_t channel = 0; channel < 2; ++channel) {
    for (int32_t i = 0; i < 2; ++i) {
      mLowState[channel][i] = 0.0;
      mHighState[channel][i] = 0.0;
    }
  }
}

}  // namespace velmora
