#include "dsp/library/filters/ChebyshevFilters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp/library/Fft.h"
#include "dsp/library/SetUpMemory.h"

namespace velmora {

namespace {

constexpr double kPi = std::numbers::pi;

bool IsReal(std::complex<double> value) { return std::abs(value.imag()) < 1e-6; }

// The bilinear map of an s-plane point to the z plane.
std::complex<double> Bilinear(std::complex<double> s) { return (1.0 + s) / (1.0 - s); }

}  // namespace

// ---- the cascade

template <int32_t kStages>
void TMultiStagePoleFilter<kStages>::DesignFromPolesAndZeros(double upperEdge, double lowerEdge) {
  mUpperEdge = upperEdge;
  mLowerEdge = lowerEdge;
  for (TStage& stage : mStages) stage = TStage();

  for (int32_t i = 0; i < NumPoles(); ++i) {
    const std::complex<double> p = Pole(i);
    double a1 = 0.0;
    double a2 = 0.0;
    if (IsReal(p)) {
      a1 = p.real();
    } else if (p.imag() > 0.0) {
      a1 = 2.0 * p.real();
      a2 = -std::norm(p);
    } else {
      continue;
    }
    const bool firstOrder = a2 == 0.0;
    for (TStage& stage : mStages) {
      if (stage.mA1 == 0.0 && stage.mA2 == 0.0) {
        stage.mA1 = a1;
        stage.mA2 = a2;
        break;
      }
      if (firstOrder && stage.mA1 != 0.0 && stage.mA2 == 0.0) {
        stage.mA2 = -stage.mA1 * a1;
        stage.mA1 += a1;
        break;
      }
    }
  }

  for (int32_t i = 0; i < NumZeros(); ++i) {
    const std::complex<double> z = Zero(i);
    double c0 = 0.0;
    double c1 = 0.0;
    double c2 = 0.0;
    if (IsReal(z)) {
      c0 = -z.real();
      c1 = 1.0;
    } else if (z.imag() > 0.0) {
      c0 = std::norm(z);
      c1 = -2.0 * z.real();
      c2 = 1.0;
    } else {
      continue;
    }
    for (TStage& stage : mStages) {
      if (stage.mB1 == 0.0 && stage.mB2 == 0.0) {
        stage.mB0 = c0;
        stage.mB1 = c1;
        stage.mB2 = c2;
        break;
      }
      if (c2 == 0.0 && stage.mB1 != 0.0 && stage.mB2 == 0.0) {
        const double b0 = stage.mB0;
        const double b1 = stage.mB1;
        stage.mB0 = b0 * c0;
        stage.mB1 = b0 * c1 + b1 * c0;
        stage.mB2 = b1 * c1;
        break;
      }
    }
  }

  const double gain = std::abs(ResponseAt(NormalizationFrequency()));
  const double scale = std::pow(gain, -1.0 / double(kStages));
  for (TStage& stage : mStages) {
    stage.mB0 *= scale;
    stage.mB1 *= scale;
    stage.mB2 *= scale;
  }
}

template <int32_t kStages>
std::complex<double> TMultiStagePoleFilter<kStages>::ResponseAt(double frequency) const {
  const std::complex<double> z1 = std::polar(1.0, -frequency);
  const std::complex<double> z2 = z1 * z1;
  std::complex<double> numerator(1.0, 0.0);
  std::complex<double> denominator(1.0, 0.0);
  for (const TStage& stage : mStages) {
    numerator *= stage.mB0 + stage.mB1 * z1 + stage.mB2 * z2;
    denominator *= 1.0 - stage.mA1 * z1 - stage.mA2 * z2;
  }
  return numerator / denominator;
}

template <int32_t kStages>
double TMultiStagePoleFilter<kStages>::Run(TState* states, double x) const {
  double u = x;
  for (int32_t k = 0; k < kStages; ++k) {
    const TStage& c = mStages[k];
    TState& s = states[k];
    const double y = c.mB0 * u + c.mB1 * s.mX1 + c.mB2 * s.mX2 + c.mA1 * s.mY1 + c.mA2 * s.mY2;
    s.mX2 = s.mX1;
    s.mX1 = u;
    s.mY2 = s.mY1;
    s.mY1 = y;
    u = y;
  }
  return u;
}

template <int32_t kStages>
void TMultiStagePoleFilter<kStages>::ProcessStereo(float* left, float* right, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) {
    left[i] = float(Run(mLeft, double(left[i])));
    right[i] = float(Run(mRight, double(right[i])));
  }
}

template <int32_t kStages>
void TMultiStagePoleFilter<kStages>::Reset() {
  for (int32_t k = 0; k < kStages; ++k) {
    mLeft[k] = TState();
    mRight[k] = TState();
  }
}

template class TMultiStagePoleFilter<2>;
template class TMultiStagePoleFilter<4>;

// ---- Chebyshev

template <int32_t kPoles>
void TChebyshevFilter<kPoles>::Design(int32_t kind, double frequency, double sampleRate, double q,
                                      double rippleDb) {
  const int32_t previousKind = mKind;
  if (kind < kLowPass || kind > kBandStop || !(sampleRate > 0.0) ||
      !StoreSetUp(std::tie(mKind, mFrequency, mSampleRate, mQ, mRipple), kind, frequency,
                  sampleRate, q, rippleDb)) {
    return;
  }
  const double fc = std::clamp(frequency, 1e-4 * sampleRate, 0.49 * sampleRate);
  const double w = 2.0 * kPi * fc / sampleRate;
  if (kind == kBandPass || kind == kBandStop) {
    const double bandwidth = 2.0 * kPi * (fc / (q * q / 4.0 + 0.5)) / sampleRate;
    const double lower = std::max(w - bandwidth / 2.0, 1e-4);
    const double upper = std::min(lower + bandwidth, kPi - 0.1);
    this->DesignFromPolesAndZeros(upper, lower);
  } else {
    this->DesignFromPolesAndZeros(w, 0.0);
  }
  if (kind != previousKind) {
    this->Reset();
  }
}

template <int32_t kPoles>
std::complex<double> TChebyshevFilter<kPoles>::PrototypePole(int32_t index, int32_t order,
                                                             double edge) const {
  const double epsilon = std::sqrt(std::pow(10.0, std::max(mRipple, 0.01) / 10.0) - 1.0);
  const double a = std::sqrt(1.0 / (epsilon * epsilon) + 1.0) + 1.0 / epsilon;
  const double m = std::pow(a, 1.0 / double(order));
  const double o = std::pow(a, -1.0 / double(order));
  const double theta = (2.0 * index + 1.0) * kPi / (2.0 * order) + kPi / 2.0;
  const double t = std::tan(edge / 2.0);
  return {(m - o) / 2.0 * std::cos(theta) * t, (m + o) / 2.0 * std::sin(theta) * t};
}

template <int32_t kPoles>
std::complex<double> TChebyshevFilter<kPoles>::BandPassTransform(std::complex<double> z,
                                                                 int32_t index) const {
  const double wh = this->mUpperEdge;
  const double wl = this->mLowerEdge;
  const double alpha = std::cos((wh + wl) / 2.0) / std::cos((wh - wl) / 2.0);
  const double k = 1.0 / std::tan((wh - wl) / 2.0);
  const double spread = (alpha * alpha - 1.0) * k * k;
  const double u = 4.0 * (spread + 1.0);
  const std::complex<double> v = z * (u * z + 8.0 * (spread - 1.0)) + u;
  const std::complex<double> r = std::sqrt(v);
  const double s = index % 2 == 1 ? 1.0 : -1.0;
  return (s * r + 2.0 * alpha * k * z + 2.0 * alpha * k) / (2.0 * (k - 1.0) * z + 2.0 * (k + 1.0));
}

template <int32_t kPoles>
std::complex<double> TChebyshevFilter<kPoles>::BandStopTransform(std::complex<double> z,
                                                                 int32_t index) const {
  const double wh = this->mUpperEdge;
  const double wl = this->mLowerEdge;
  const double alpha = std::cos((wh + wl) / 2.0) / std::cos((wh - wl) / 2.0);
  const double k = std::tan((wh - wl) / 2.0);
  const double u = 4.0 * (k * k + alpha * alpha - 1.0);
  const std::complex<double> v = z * (u * z + 8.0 * (k * k - alpha * alpha + 1.0)) + u;
  const std::complex<double> r = std::sqrt(v);
  const double s = index % 2 == 1 ? -0.5 : 0.5;
  return (s * r + alpha - alpha * z) / ((k + 1.0) + (k - 1.0) * z);
}

template <int32_t kPoles>
std::complex<double> TChebyshevFilter<kPoles>::Pole(int32_t index) const {
  switch (mKind) {
    case kLowPass: return Bilinear(PrototypePole(index, kPoles, this->mUpperEdge));
    case kHighPass: return -Bilinear(PrototypePole(index, kPoles, kPi - this->mUpperEdge));
    default: {
      const std::complex<double> p0 = Bilinear(PrototypePole(index / 2, kPoles / 2, kPi / 2.0));
      return mKind == kBandPass ? BandPassTransform(p0, index) : BandStopTransform(p0, index);
    }
  }
}

template <int32_t kPoles>
std::complex<double> TChebyshevFilter<kPoles>::Zero(int32_t index) const {
  switch (mKind) {
    case kLowPass: return -1.0;
    case kHighPass: return 1.0;
    case kBandPass: return index < kPoles / 2 ? -1.0 : 1.0;
    default: return BandStopTransform(-1.0, index);
  }
}

template <int32_t kPoles>
double TChebyshevFilter<kPoles>::NormalizationFrequency() const {
  switch (mKind) {
    case kLowPass: return 0.0;
    case kHighPass: return kPi;
    case kBandPass:
      return 2.0 * std::atan(std::sqrt(std::tan(this->mLowerEdge / 2.0) *
                                       std::tan(this->mUpperEdge / 2.0)));
    default: return this->mUpperEdge < kPi / 2.0 ? kPi : 0.0;
  }
}

template <int32_t kPoles>
void TChebyshevFilter<kPoles>::ComputeResponse(float* response, int32_t count, double sampleRate) {
  ResponseFromImpulse([this](float x) { return float(this->Run(this->mLeft, double(x))); },
                      response, count, sampleRate);
}

template class TChebyshevFilter<4>;
template class TChebyshevFilter<8>;

}  // namespace velmora
