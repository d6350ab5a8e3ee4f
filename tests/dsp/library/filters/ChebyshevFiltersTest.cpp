#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/Fft.h"
#include "dsp/library/filters/ChebyshevFilters.h"

namespace velmora {

namespace {

using DspTest::kPi;

// Evaluates the polynomial through cosines within -1 to 1 and hyperbolic cosines outside, as acos
// has no real value there. The hyperbolic form works on |x|, so the sign is put back for odd n:
// with n = 3 and x = -2 it gives -26.
double ChebyshevPolynomial(int n, double x) {
  if (std::abs(x) <= 1.0) return std::cos(n * std::acos(x));
  const double value = std::cosh(n * std::acosh(std::abs(x)));
  return x < 0.0 && n % 2 == 1 ? -value : value;
}

// The type I magnitude of an even order, 1 where the polynomial is +-1 at
// 0 and 1 + ripple above it at its peaks.
double TypeOne(int order, double rippleDb, double x) {
  // The squared ripple factor: 1 dB gives about 0.259 and 12 dB about 14.85. Where the polynomial
  // is 0 the result is sqrt(1 + e2), about 3.98 for 12 dB.
  const double e2 = std::pow(10.0, rippleDb / 10.0) - 1.0;
  const double t = ChebyshevPolynomial(order, x);
  return std::sqrt((1.0 + e2) / (1.0 + e2 * t * t));
}

// The analytic magnitude of each kind through the prewarped bilinear
// transform: w in radians per sample, the band's edges as designed.
double Analytic(int32_t kind, int poles, double rippleDb, double w, double lower, double upper) {
  const double omega = std::tan(w / 2.0);
  switch (kind) {
    // At w = upper the argument is exactly 1, the end of the equal-ripple range. The high-pass
    // below turns the ratio over, so frequencies above the edge fall inside that range.
    case 0: return TypeOne(poles, rippleDb, omega / std::tan(upper / 2.0));
    case 1: return TypeOne(poles, rippleDb, std::tan(upper / 2.0) / omega);
    // The band-pass mapping takes the lower edge to -1, the geometric mean of the prewarped edges
    // to 0 and the upper edge to 1. It doubles the order, hence half the poles go into the
    // polynomial. Of the kinds passed in, this branch serves 2.
    default: {
      const double l = std::tan(lower / 2.0);
      const double h = std::tan(upper / 2.0);
      return TypeOne(poles / 2, rippleDb, (omega * omega - l * h) / (omega * (h - l)));
    }
  }
}

template <typename TFilter>
void ExpectAnalyticMagnitude(int poles, int32_t kind, double frequency, double q, double rippleDb) {
  const double rate = 48000.0;
  TFilter filter;
  filter.Design(kind, frequency, rate, q, rippleDb);
  // The expected curve is built on the edges the filter reports, so this helper checks the shape
  // between them. The values of the edges themselves are checked in the limits test further down.
  const double lower = filter.LowerEdge();
  const double upper = filter.UpperEdge();
  // Unity where the design is normalised.
  EXPECT_NEAR(1.0, std::abs(filter.ResponseAt(filter.NormalizationFrequency())), 1e-12);
  // Every stage is a second-order one.
  for (int32_t k = 0; k < TFilter::StageCount(); ++k) EXPECT_NE(0.0, filter.Stage(k).mA2) << k;

  double passMax = -1e9;
  double passMin = 1e9;
  // About 70 points per octave, dense enough to come close to the peaks and troughs of the ripple.
  for (double f = 20.0; f < 0.5 * rate; f *= 1.01) {
    const double w = 2.0 * kPi * f / rate;
    const double expected = DspTest::Decibels(Analytic(kind, poles, rippleDb, w, lower, upper));
    // Below -150 dB the magnitude is under about 3e-8, and agreement within 1e-6 dB would still
    // ask for a relative error near 1e-7, so those points are left out.
    if (expected < -150.0) continue;
    const double actual = DspTest::Decibels(std::abs(filter.ResponseAt(w)));
    ASSERT_NEAR(expected, actual, 1e-6) << f << " Hz";
    // Low-pass and high-pass both keep their cutoff in the upper edge. The lower edge has a say
    // for band kinds alone.
    const bool inPass = kind == 0 ? w <= upper : kind == 1 ? w >= upper : w >= lower && w <= upper;
    if (inPass) {
      passMax = std::max(passMax, actual);
      passMin = std::min(passMin, actual);
    }
  }
  // The ripple: the passband spans it.
  EXPECT_NEAR(rippleDb, passMax - passMin, std::max(0.002, 0.01 * rippleDb));
}

TEST(ChebyshevFilters, EachKindFollowsTheAnalyticTypeOneMagnitude) {
  struct TCase {
    int mPoles;
    int32_t mKind;
    double mFrequency;
    double mQ;
    double mRipple;
  };
  const std::vector<TCase> cases = {
      {4, 0, 1000.0, 1.0, 0.01}, {4, 0, 5000.0, 1.0, 12.0}, {8, 0, 2000.0, 1.0, 1.0},
      {8, 0, 300.0, 1.0, 12.0},  {4, 1, 1000.0, 1.0, 0.01}, {8, 1, 3000.0, 1.0, 12.0},
      {8, 1, 10000.0, 1.0, 0.5}, {4, 2, 1000.0, 2.0, 0.01}, {8, 2, 4000.0, 1.0, 12.0},
      {8, 2, 500.0, 4.0, 3.0},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mPoles) + " poles, kind " + std::to_string(test.mKind) + ", " +
                 std::to_string(test.mFrequency) + " Hz, " + std::to_string(test.mRipple) + " dB");
    // The pole count is a template argument, so the case picks the instantiation here and passes
    // the same number on for the analytic side.
    if (test.mPoles == 4) {
      ExpectAnalyticMagnitude<TChebyshevFilter<4>>(4, test.mKind, test.mFrequency, test.mQ,
                                                   test.mRipple);
    } else {
      ExpectAnalyticMagnitude<TChebyshevFilter<8>>(8, test.mKind, test.mFrequency, test.mQ,
                                                   test.mRipple);
    }
  }
}

TEST(ChebyshevFilters, BandStopIsUnityOutsideAndDeepInsideItsBand) {
  for (double frequency : {1000.0, 15000.0}) {
    SCOPED_TRACE(frequency);
    TChebyshevFilter<8> filter;
    filter.Design(3, frequency, 48000.0, 2.0, 1.0);
    // The centre is the geometric mean of the edges in the prewarped domain, mapped back to
    // radians per sample by twice the arctangent. A plain mean of the edges would miss the notch,
    // the more so at 15 kHz.
    const double centre = 2.0 * std::atan(std::sqrt(std::tan(filter.LowerEdge() / 2.0) *
                                                    std::tan(filter.UpperEdge() / 2.0)));
    EXPECT_LT(DspTest::Decibels(std::abs(filter.ResponseAt(centre))), -60.0);
    EXPECT_NEAR(1.0, std::abs(filter.ResponseAt(filter.NormalizationFrequency())), 1e-12);
    // Far below the band the level may still sit anywhere within the 1 dB of ripple, so the
    // tolerance is the ripple plus 0.01 dB.
    EXPECT_NEAR(0.0, DspTest::Decibels(std::abs(filter.ResponseAt(filter.LowerEdge() / 8.0))),
                1.01);
  }
}

TEST(ChebyshevFilters, ProcessingRunsTheDesignedStages) {
  const double rate = 44100.0;
  TChebyshevFilter<8> filter;
  filter.Design(2, 2000.0, rate, 1.5, 2.0);
  std::vector<float> left(16384, 0.0f);
  std::vector<float> right(16384, 0.0f);
  left[0] = 1.0f;
  filter.ProcessStereo(left.data(), right.data(), 16384);
  for (float sample : right) ASSERT_EQ(0.0f, sample);
  // The points lie around the 2 kHz centre and well to either side of it, so that both passband
  // and skirts are compared.
  for (double f : {500.0, 1500.0, 2000.0, 2600.0, 6000.0}) {
    const double expected = std::abs(filter.ResponseAt(2.0 * kPi * f / rate));
    EXPECT_NEAR(DspTest::Decibels(expected),
                DspTest::Decibels(std::abs(DspTest::SpectrumAt(left, f, rate))), 0.01)
        << f;
  }
  // The response curve for views: 20 Hz first, 20 kHz last.
  TChebyshevFilter<8> fresh;
  fresh.Design(2, 2000.0, rate, 1.5, 2.0);
  std::vector<float> curve(64);
  fresh.ComputeResponse(curve.data(), 64, rate);
  EXPECT_NEAR(std::abs(fresh.ResponseAt(2.0 * kPi * 20.0 / rate)), curve.front(), 1e-3);
  EXPECT_NEAR(std::abs(fresh.ResponseAt(2.0 * kPi * 20000.0 / rate)), curve.back(), 1e-3);
  // Two inner points are compared at the frequencies ResponseCurveFrequency assigns to them, with
  // twice the tolerance of the ends.
  for (int32_t j : {20, 40}) {
    const double w = 2.0 * kPi * ResponseCurveFrequency(j, 64) / rate;
    EXPECT_NEAR(std::abs(fresh.ResponseAt(w)), curve[size_t(j)], 2e-3) << j;
  }
}

TEST(ChebyshevFilters, AKindChangeClearsTheStateAFrequencyChangeDoesNot) {
  const std::vector<float> noise = DspTest::Noise(256, 3, 10000.0f);
  // Runs the same noise through both channels on fresh copies and returns the left. The filter
  // comes by reference, so the state a run leaves behind is still there for the next Design and
  // run.
  auto run = [&](TChebyshevFilter<4>& filter) {
    std::vector<float> left = noise;
    std::vector<float> right = noise;
    filter.ProcessStereo(left.data(), right.data(), 256);
    return left;
  };
  TChebyshevFilter<4> kindChanged;
  kindChanged.Design(0, 1000.0, 48000.0, 1.0, 1.0);
  run(kindChanged);
  // After the low-pass run, a switch to kind 1 must match an unused high-pass bit for bit, which
  // it can do only if the old state is gone.
  kindChanged.Design(1, 1000.0, 48000.0, 1.0, 1.0);
  TChebyshevFilter<4> freshHighPass;
  freshHighPass.Design(1, 1000.0, 48000.0, 1.0, 1.0);
  EXPECT_TRUE(DspTest::SameBits(run(freshHighPass), run(kindChanged)));

  TChebyshevFilter<4> moved;
  moved.Design(0, 1000.0, 48000.0, 1.0, 1.0);
  run(moved);
  // Here the kind stays at 0, so the state must carry over. The output then has to differ from
  // that of an unused filter with the same design.
  moved.Design(0, 3000.0, 48000.0, 1.0, 1.0);
  TChebyshevFilter<4> freshMoved;
  freshMoved.Design(0, 3000.0, 48000.0, 1.0, 1.0);
  EXPECT_FALSE(DspTest::SameBits(run(freshMoved), run(moved)));
}

TEST(ChebyshevFilters, FrequenciesAndEdgesAreHeldToTheirLimits) {
  struct TCase {
    int32_t mKind;
    double mFrequency;
    double mQ;
    double mLower;
    double mUpper;
  };
  const double rate = 48000.0;
  // The cutoff is held between 1e-4 and 0.49 of the rate, so 30000 Hz at 48 kHz designs at 23520
  // Hz, about 3.079 radians per sample.
  const std::vector<TCase> cases = {
      {0, 30000.0, 1.0, 0.0, 2.0 * kPi * 0.49},
      {1, 0.0, 1.0, 0.0, 2.0 * kPi * 1e-4},
      // A band as wide as its centre ends at pi - 0.1.
      {2, 20000.0, 0.0, 2.0 * kPi * 20000.0 / rate - kPi * 20000.0 * 2.0 / rate, kPi - 0.1},
      // A band that would start below 0 starts at 1e-4.
      {3, 100.0, 0.0, 1e-4, 1e-4 + 2.0 * kPi * 200.0 / rate},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(std::to_string(test.mKind) + " at " + std::to_string(test.mFrequency));
    TChebyshevFilter<8> filter;
    filter.Design(test.mKind, test.mFrequency, rate, test.mQ, 1.0);
    // The third case works out as 2.618 - 2.618 = 0 for its lower edge, which the maximum lifts to
    // the 1e-4 that band kinds start at. Kinds 0 and 1 report 0.
    EXPECT_NEAR(std::max(test.mLower, test.mKind >= 2 ? 1e-4 : 0.0), filter.LowerEdge(), 1e-12);
    EXPECT_NEAR(test.mUpper, filter.UpperEdge(), 1e-12);
    EXPECT_TRUE(std::isfinite(std::abs(filter.ResponseAt(1.0))));
  }
  // Ripples below 0.01 dB design as 0.01 dB.
  TChebyshevFilter<4> flat;
  flat.Design(0, 1000.0, rate, 1.0, 0.0);
  TChebyshevFilter<4> least;
  least.Design(0, 1000.0, rate, 1.0, 0.01);
  EXPECT_EQ(least.Stage(1).mA1, flat.Stage(1).mA1);
  EXPECT_EQ(least.Stage(1).mB0, flat.Stage(1).mB0);
}

}  // namespace

}  // namespace velmora
