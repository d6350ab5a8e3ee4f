/*
 * Shapes each sample with a polynomial of degree ten and then takes out the DC that even harmonics
 * add. SetHarmonics stores the amplitudes and has UpdatePolynomial rebuild mCoefficients.
 * ProcessStereo only reads those, and they are all zero until harmonics are set.
 */
#include "dsp/library/filters/HarmonicShaper.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace velmora {

void ChebyshevToPowerSeries(const double* c, double* d) {
  constexpr int32_t n = THarmonicShaper::kCoefficientCount;
  double e[n] = {};
  // d is cleared before c is read, so the two must not overlap.
  for (int32_t i = 0; i < n; ++i) d[i] = 0.0;
  d[0] = c[n - 1];
  for (int32_t j = n - 2; j >= 1; --j) {
    // Multiplying by 2x moves each coefficient up one power, so m runs downward to read d[m - 1]
    // before it changes. A lone c[2] = 1 ends as d[0] = -1 and d[2] = 2, which is T2.
    for (int32_t m = n - j; m >= 1; --m) {
      const double t = d[m];
      d[m] = 2.0 * d[m - 1] - e[m];
      e[m] = t;
    }
    const double t = d[0];
    d[0] = c[j] - e[0];
    e[0] = t;
  }
  for (int32_t j = n - 1; j >= 1; --j) d[j] = d[j - 1] - e[j];
  d[0] = 0.5 * c[0] - e[0];
}

THarmonicShaper::THarmonicShaper() {
  UpdatePolynomial();
  mDcBlocker.Reset();
}

void THarmonicShaper::SetHarmonics(const float* amplitudes, int32_t count) {
  std::fill(std::begin(mHarmonics), std::end(mHarmonics), 0.0);
  count = std::clamp(count, 0, kCoefficientCount);
  for (int32_t i = 0; i < count; ++i) mHarmonics[i] = amplitudes[i];
  UpdatePolynomial();
}

void THarmonicShaper::UpdatePolynomial() {
  double sum = 0.0;
  for (int32_t k = 0; k < kHarmonicCount; ++k) sum += std::abs(mHarmonics[k]);
  // Each T_k stays within +-1 for inputs within +-1, so an absolute sum of 1 bounds the polynomial
  // there. Outside it grows fast: T10(1.1) is about 42.
  const double gain = sum >= 1.0 ? 1.0 / sum : 1.0;
  double weights[kCoefficientCount] = {};
  for (int32_t k = 1; k <= kHarmonicCount; ++k) weights[k] = mHarmonics[k - 1] * gain;
  ChebyshevToPowerSeries(weights, mCoefficients);
}

void THarmonicShaper::ProcessStereo(const float* inLeft, const float* inRight, float* outLeft,
                                    float* outRight, int32_t frames) {
  const float* inputs[2] = {inLeft, inRight};
  float* outputs[2] = {outLeft, outRight};
  for (int32_t channel = 0; channel < 2; ++channel) {
    const float* in = inputs[channel];
    float* out = outputs[channel];
    for (int32_t i = 0; i < frames; ++i) {
      const double x = in[i];
      double y = mCoefficients[kCoefficientCount - 1];
      for (int32_t k = kCoefficientCount - 2; k >= 0; --k) y = mCoefficients[k] + x * y;
      out[i] = float(mDcBlocker.ProcessSample(channel, y));
    }
  }
}

}  // namespace velmora
