#include "dsp/library/filters/ButterworthFilters.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "dsp/library/FastMath.h"
#include "dsp/library/Fft.h"
#include "dsp/library/SetUpMemory.h"

namespace velmora {

namespace {

// 10^(gain / 20) by the float power of two; the stored sound of the shelves
// rests on this approximation.
double ButterworthShelfFactor(double gainDb) {
  if (gainDb == 0.0) return 1.0;
  if (gainDb <= -200.0) return 0.0;
  const float p = float(gainDb * std::numbers::ln10 * 0.05 * 1.442695);
  return double(FastPow2(p));
}

}  // namespace

template <int32_t kSections>
void TButterworthCascade<kSections>::Design(int32_t kind, double frequency, double sampleRate,
                                            double q, double gainDb) {
  if (kind < kLowPass || kind > kLowShelf || !(sampleRate > 0.0) ||
      !StoreSetUp(std::tie(mKind, mFrequency, mSampleRate, mQ, mGainDb), kind, frequency,
                  sampleRate, q, gainDb)) {
    return;
  }
  ++mDesignCount;
  mShelfFactor = (kind == kHighShelf || kind == kLowShelf) ? ButterworthShelfFactor(gainDb) : 0.0;

  constexpr double pi = std::numbers::pi;
  constexpr double n = kSections;
  // NaN goes to the lower limits.
  const double f = std::clamp(frequency >= 0.0001 * sampleRate ? frequency : 0.0,
                              0.0001 * sampleRate, 0.49 * sampleRate);
  double bandQ = std::clamp(q >= 0.01 ? q : 0.0, 0.01, 20.0);
  const double w = 2.0 * pi * f / sampleRate;
  const double s = std::sin(w);
  const double cosW = std::cos(w);

  for (int32_t k = 1; k <= kSections; ++k) {
    TSection& section = mSections[k - 1];
    double t = 0.0;
    double gamma = 0.0;
    if (kind != kBandPass && kind != kBandStop) {
      const double d = s * std::sin((2.0 * k - 1.0) * pi / (4.0 * n));
      t = 0.5 * (1.0 - d) / (1.0 + d);
      const double beta = 0.5 + t;
      gamma = beta * cosW;
      const bool lowShape = kind == kLowPass || kind == kHighShelf;
      const double alpha = (lowShape ? beta - gamma : beta + gamma) / 4.0;
      section.mB0 = 2.0 * alpha;
      section.mB1 = lowShape ? 4.0 * alpha : -4.0 * alpha;
      section.mB2 = 2.0 * alpha;
    } else {
      if (w / bandQ > pi / 2.0) bandQ = w * 2.0 / pi;
      const double T = std::tan(w / (2.0 * bandQ));
      const double g1 = 2.0 * T / s;
      const double p = std::sin((2.0 * k - 1.0) * pi / (2.0 * n));
      const double F = (1.0 + (g1 / 2.0) * (g1 / 2.0)) / (p * g1);
      const double G = std::sqrt(2.0 * p * g1 / (F + std::sqrt(F * F - 1.0)));
      const double H = 1.0 / G;
      const double I = g1 * p * H;
      const double K = I + std::sqrt(I * I - 1.0);
      const double L = std::tan(w / 2.0);
      const double M = (k % 2 == 1) ? L * K : L / K;
      const double wk = 2.0 * std::atan(M);
      const double sk = std::sin(wk) * G / 2.0;
      t = 0.5 * (1.0 - sk) / (1.0 + sk);
      const double beta = 0.5 + t;
      gamma = beta * std::cos(wk);
      if (kind == kBandPass) {
        const double spread = (K - 1.0 / K) * H;
        const double alpha = std::sqrt(1.0 + spread * spread) * (0.5 - t) / 2.0;
        section.mB0 = 2.0 * alpha;
        section.mB1 = 0.0;
        section.mB2 = -2.0 * alpha;
      } else {
        const double alpha = (1.0 - std::cos(wk)) / (1.0 - cosW) * beta / 2.0;
        section.mB0 = 2.0 * alpha;
        section.mB1 = -4.0 * alpha * cosW;
        section.mB2 = 2.0 * alpha;
      }
    }
    section.mA1 = -2.0 * gamma;
    section.mA2 = 2.0 * t;
  }
}

template <int32_t kSections>
void TButterworthCascade<kSections>::Reset() {
  for (int32_t k = 0; k < kSections; ++k) {
    mLeft[k] = TState();
    mRight[k] = TState();
  }
}

template <int32_t kSections>
double TButterworthCascade<kSections>::Run(TState* states, double x) const {
  double u = x;
  for (int32_t k = 0; k < kSections; ++k) {
    const TSection& c = mSections[k];
    TState& state = states[k];
    const double y = c.mB0 * u + state.mS1;
    state.mS1 = c.mB1 * u - c.mA1 * y + state.mS2;
    state.mS2 = c.mB2 * u - c.mA2 * y;
    u = y;
  }
  return u + mShelfFactor * (x - u);
}

template <int32_t kSections>
void TButterworthCascade<kSections>::ProcessStereo(float* left, float* right, int32_t frames) {
  if (mKind < 0) return;
  for (int32_t i = 0; i < frames; ++i) {
    left[i] = float(Run(mLeft, double(left[i])));
    right[i] = float(Run(mRight, double(right[i])));
  }
}

template <int32_t kSections>
double TButterworthCascade<kSections>::MagnitudeAt(double frequency) const {
  if (mKind < 0) return 1.0;
  const double w = 2.0 * std::numbers::pi * frequency / mSampleRate;
  const std::complex<double> z1 = std::polar(1.0, -w);
  const std::complex<double> z2 = z1 * z1;
  std::complex<double> h(1.0, 0.0);
  for (const TSection& c : mSections) {
    h *= (c.mB0 + c.mB1 * z1 + c.mB2 * z2) / (1.0 + c.mA1 * z1 + c.mA2 * z2);
  }
  return std::abs(h + mShelfFactor * (1.0 - h));
}

template <int32_t kSections>
void TButterworthCascade<kSections>::ComputeResponse(float* response, int32_t count) {
  ResponseFromImpulse([this](float x) { return float(Run(mLeft, double(x))); }, response, count,
                      mSampleRate > 0.0 ? mSampleRate : 44100.0);
}

template class TButterworthCascade<2>;
template class TButterworthCascade<4>;

}  // namespace velmora
