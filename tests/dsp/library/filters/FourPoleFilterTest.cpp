/*
 * Checks the four-pole filter from the outside. The main test designs a filter, reads back its P,
 * K, Feedback and Gain, works out the expected magnitude from them in double, and compares that
 * with the gain measured on sines sent through ProcessStereo. The other tests cover the cutoff
 * limits, what a repeated Design and a Reset leave in place, the identity linking low shelf and
 * low-pass, unknown kinds, and the response curve.
 */
#include "dsp/library/filters/FourPoleFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/library/DspTestSupport.h"

namespace velmora {

namespace {

using DspTest::kPi;

// The ladder's transfer function in double from the design's p, k and r:
// each section G(z) = p (1 + z^-1) / (1 + k z^-1), the feedback taken one
// sample late from the fourth.
std::complex<double> LadderResponse(int kind, double p, double k, double r, double gain,
                                    double frequency, double rate) {
  // One sample of delay at this frequency. At half the rate it is -1, so g is 0 whenever k is not
  // 1, leaving the low-pass at 0 and the high-pass at 1.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * frequency / rate);
  const std::complex<double> g = p * (1.0 + z1) / (1.0 + k * z1);
  const std::complex<double> g2 = g * g, g3 = g2 * g, g4 = g2 * g2;
  // Closed form of the loop x = in - r * z1 * g4 * x.
  const std::complex<double> x = 1.0 / (1.0 + r * z1 * g4);  // the ladder input per unit in
  // The factor r + 1 makes up for the level the feedback takes away: where g4 and z1 are both 1, x
  // is 1 / (1 + r) and low comes out as 1.
  const std::complex<double> low = (r + 1.0) * g4 * x;
  const std::complex<double> high = x * (1.0 - g4 - (g2 - g3));
  switch (kind) {
    case 0: return low;
    case 1: return high;
    case 2: return 3.1 * (g3 - g4) * x;
    case 3: return 1.0 - 3.1 * (g3 - g4) * x;
    case 4: return high + (high - 1.0) * gain;
    default: return low + (low - 1.0) * gain;
  }
}

// Zero gives minus infinity, so the caller handles very small magnitudes before converting.
double Db(double x) { return 20.0 * std::log10(x); }

TEST(FourPoleFilter, EachKindFollowsTheLaddersTransferFunctionAtSmallLevels) {
  struct TCase {
    int mKind;
    double mCutoff;
    double mResonance;
    double mGainDb;
    double mRate;
  };
  const TCase cases[] = {{0, 1000.0, 0.0, 0.0, 44100.0}, {0, 3000.0, 0.6, 0.0, 48000.0},
                         {1, 800.0, 0.0, 0.0, 44100.0},  {1, 5000.0, 0.4, 0.0, 44100.0},
                         {2, 2000.0, 0.3, 0.0, 44100.0}, {3, 1500.0, 0.2, 0.0, 96000.0},
                         {4, 2000.0, 0.0, 6.0, 44100.0}, {4, 4000.0, 0.3, -12.0, 44100.0},
                         {5, 300.0, 0.0, 9.0, 44100.0},  {5, 1200.0, 0.5, -6.0, 48000.0}};
  for (const TCase& test : cases) {
    TFourPoleFilter filter;
    filter.Design(test.mKind, test.mCutoff, test.mRate, test.mResonance, test.mGainDb);
    constexpr int32_t kMeasure = 16384;
    // Fractions of Nyquist, rounded to whole bins of the measured stretch: 0.1 gives bin 819 of
    // 16384, about 2204 Hz at 44.1 kHz.
    for (double fraction : {0.004, 0.03, 0.1, 0.2, 0.35, 0.5, 0.7, 0.9}) {
      // A whole number of periods in the measured stretch.
      const double frequency = std::round(fraction * kMeasure / 2.0) * test.mRate / kMeasure;
      // The coefficients come from the filter under test, so this checks the processing against
      // the design, not the mapping from cutoff to coefficients.
      const double expected =
          std::abs(LadderResponse(test.mKind, filter.P(), filter.K(), filter.Feedback(),
                                  filter.Gain(), frequency, test.mRate));
      // One filter serves all eight frequencies, so the ringing of the previous sine has to go;
      // the design stays.
      filter.Reset();
      const double gain = DspTest::SineGain(
          [&](float* left, int32_t frames) {
            std::vector<float> right(size_t(frames), 0.0f);
            // The level goes up by 1000 before the filter and down by 1000 after it, which cancels
            // in the measured gain.
            for (int32_t i = 0; i < frames; ++i) left[i] *= 1000.0f;
            filter.ProcessStereo(left, right.data(), frames);
            for (int32_t i = 0; i < frames; ++i) left[i] /= 1000.0f;
          },
          frequency, test.mRate, 8000, kMeasure);
      // Below -60 dB a decibel difference would mostly compare rounding noise, so only an upper
      // bound is asked for.
      if (expected < 1e-3) {
        EXPECT_LT(gain, 2e-3) << "kind " << test.mKind << " at " << frequency;
      } else {
        EXPECT_NEAR(Db(expected), Db(gain), 0.1)
            << "kind " << test.mKind << " cutoff " << test.mCutoff << " at " << frequency;
      }
    }
  }
}

TEST(FourPoleFilter, DesignLimitsAndRepeats) {
  TFourPoleFilter filter;
  EXPECT_EQ(-1, filter.Kind());
  // The cutoff stops at 400/401 of Nyquist (21995 Hz at 44.1 kHz) and at
  // 20 Hz below.
  struct TCase {
    double mCutoff;
    double mRate;
    double mDesignedAt;
  };
  // 22050 * 400 / 401 is 21995.0 and 48000 * 400 / 401 is 47880.3, so the limit follows the rate.
  const TCase cases[] = {{30000.0, 44100.0, 21995.0}, {22050.0, 44100.0, 21995.0},
                         {5.0, 44100.0, 20.0},        {-100.0, 48000.0, 20.0},
                         {1000.0, 44100.0, 1000.0},   {50000.0, 96000.0, 47880.3}};
  for (const TCase& test : cases) {
    TFourPoleFilter designed, reference;
    designed.Design(0, test.mCutoff, test.mRate, 0.3, 0.0);
    reference.Design(0, test.mDesignedAt, test.mRate, 0.3, 0.0);
    EXPECT_NEAR(reference.P(), designed.P(), 1e-6) << test.mCutoff;
    EXPECT_NEAR(reference.Feedback(), designed.Feedback(), 1e-6) << test.mCutoff;
  }
  // A repeated design changes nothing; Reset clears only the states.
  filter.Design(0, 1000.0, 44100.0, 0.5, 0.0);
  // Fills the states with something other than zero, so that the Reset further down has something
  // to clear.
  std::vector<float> left(64, 3000.0f), right(64, -3000.0f);
  filter.ProcessStereo(left.data(), right.data(), 64);
  const double p = filter.P();
  filter.Design(0, 1000.0, 44100.0, 0.5, 0.0);
  EXPECT_EQ(p, filter.P());
  std::vector<float> more(1, 3000.0f), moreRight(1, -3000.0f);
  TFourPoleFilter fresh;
  fresh.Design(0, 1000.0, 44100.0, 0.5, 0.0);
  filter.Reset();
  std::vector<float> freshLeft(1, 3000.0f), freshRight(1, -3000.0f);
  // Exact equality with a filter that never ran shows that no state survived the Reset.
  filter.ProcessStereo(more.data(), moreRight.data(), 1);
  fresh.ProcessStereo(freshLeft.data(), freshRight.data(), 1);
  EXPECT_EQ(freshLeft[0], more[0]);
  EXPECT_EQ(freshRight[0], moreRight[0]);
  EXPECT_EQ(p, filter.P());
  // A gain of 0 dB is stored as the factor 1.
  EXPECT_EQ(1.0, filter.Gain());
}

TEST(FourPoleFilter, LowShelfAtZeroDecibelsIsTwiceTheLowPassMinusTheInput) {
  std::mt19937 random(5);
  const std::vector<float> input = DspTest::Noise(4000, random(), 16000.0f);
  TFourPoleFilter shelf, low;
  // With a gain factor of 1, low + (low - in) * gain becomes 2 * low - in.
  shelf.Design(TFourPoleFilter::kLowShelf, 900.0, 44100.0, 0.7, 0.0);
  low.Design(TFourPoleFilter::kLowPass, 900.0, 44100.0, 0.7, 0.0);
  std::vector<float> shelfLeft = input, shelfRight = input, lowLeft = input, lowRight = input;
  shelf.ProcessStereo(shelfLeft.data(), shelfRight.data(), 4000);
  low.ProcessStereo(lowLeft.data(), lowRight.data(), 4000);
  double residual = 0.0;
  for (size_t i = 0; i < input.size(); ++i) {
    residual = std::max(
        residual, std::fabs(double(shelfLeft[i]) - (2.0 * double(lowLeft[i]) - double(input[i]))));
  }
  // Floats just below 16384 are about 0.001 apart, so this bound leaves room for little more than
  // the rounding of the outputs.
  EXPECT_LT(residual, 0.01);
}

TEST(FourPoleFilter, KindsOutsideTheSixLeaveTheBuffersAlone) {
  for (int kind : {-1, 6, 100}) {
    TFourPoleFilter filter;
    // Here -1 stands for a filter that was never designed, the Kind() a new one reports.
    if (kind != -1) filter.Design(kind, 1000.0, 44100.0, 0.5, 3.0);
    std::vector<float> left = {1.0f, -2.0f, 3.0f}, right = {4.0f, 5.0f, -6.0f};
    const std::vector<float> leftBefore = left, rightBefore = right;
    filter.ProcessStereo(left.data(), right.data(), 3);
    EXPECT_EQ(leftBefore, left) << kind;
    EXPECT_EQ(rightBefore, right) << kind;
  }
}

TEST(FourPoleFilter, ResponseCurveOfTheLowPass) {
  TFourPoleFilter filter;
  filter.Design(TFourPoleFilter::kLowPass, 1000.0, 44100.0, 0.0, 0.0);
  std::vector<float> response(256, -1.0f);
  filter.ComputeResponse(response.data(), 256);
  // Unity at the bottom, well down at the top.
  EXPECT_NEAR(1.0f, response.front(), 0.05f);
  // 0.01 is -40 dB.
  EXPECT_LT(response.back(), 0.01f);
}

}  // namespace

}  // namespace velmora
