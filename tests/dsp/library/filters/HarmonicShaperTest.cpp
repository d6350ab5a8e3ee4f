/*
 * Checks the harmonic shaper, which turns a list of harmonic amplitudes into a polynomial applied
 * to each sample. It rests on T_k(cos t) = cos(k t): a full-scale cosine through a weighted sum of
 * Chebyshev polynomials yields each harmonic at its weight. The tests check the polynomial
 * directly through its coefficients, and the sound by shaping a 100 Hz cosine and reading its
 * spectrum.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/library/DspTestSupport.h"
#include "dsp/library/filters/HarmonicShaper.h"

namespace velmora {

namespace {

using DspTest::kPi;

constexpr double kShaperRate = 44100.0;
// One period is 441 samples, so the 4410 measured samples hold ten periods and harmonic k falls
// exactly on bin 10 k.
constexpr double kFundamental = 100.0;

// A full-scale cosine through the shaper on both channels; the left output
// after a second, when the DC blocker has settled, over 4410 samples (ten
// Hz bins, whole periods of every harmonic).
std::vector<float> ShapedCosine(THarmonicShaper& shaper) {
  constexpr int32_t kSettle = 44100;
  constexpr int32_t kMeasure = 4410;
  std::vector<float> left(kSettle + kMeasure);
  // The amplitude has to be 1: for a smaller cosine the Chebyshev identity no longer holds and the
  // harmonics mix.
  for (size_t n = 0; n < left.size(); ++n)
    left[n] = float(std::cos(2.0 * kPi * kFundamental * double(n) / kShaperRate));
  std::vector<float> right = left;
  // Input and output are the same buffers, so this also relies on the shaper working in place.
  shaper.ProcessStereo(left.data(), right.data(), left.data(), right.data(), int32_t(left.size()));
  EXPECT_EQ(left, right);
  return std::vector<float>(left.begin() + kSettle, left.end());
}

// A cosine of amplitude A sums to A * N / 2 at its own frequency, hence the factor 2 / N: 0.5 over
// 4410 samples sums to 1102.5 and comes back as 0.5.
double HarmonicAmplitude(const std::vector<float>& samples, int32_t harmonic) {
  return 2.0 * std::abs(DspTest::SpectrumAt(samples, kFundamental * harmonic, kShaperRate)) /
         double(samples.size());
}

// The Chebyshev polynomials by their recurrence.
double Chebyshev(int32_t k, double x) {
  double previous = 1.0;
  double current = x;
  if (k == 0) return previous;
  // For k = 3 and x = 0.5, current goes 0.5, -0.5, -1, which matches 4x^3 - 3x. For k = 1 the loop
  // does not run and x is returned.
  for (int32_t i = 1; i < k; ++i) {
    const double next = 2.0 * x * current - previous;
    previous = current;
    current = next;
  }
  return current;
}

TEST(ChebyshevToPowerSeries, PolynomialsMatchTheRecurrence) {
  const std::array<double, 11> weights = {0.4, -0.3, 0.25, 0.1, -0.7, 0.05,
                                          0.3, -0.2, 0.15, 0.6, -0.45};
  std::array<double, 11> power{};
  ChebyshevToPowerSeries(weights.data(), power.data());
  // The step is exact in binary, so the loop reaches 1.0 and tests 17 points, more than the 11
  // that fix a polynomial of degree 10.
  for (double x = -1.0; x <= 1.0; x += 0.125) {
    // The constant term counts half: the loop below adds the whole weights[0], so 0.4 ends up as
    // 0.2.
    double expected = -0.5 * weights[0];
    for (int32_t k = 0; k < 11; ++k) expected += weights[size_t(k)] * Chebyshev(k, x);
    double polynomial = 0.0;
    // Horner's scheme, from the highest power down.
    for (int32_t k = 10; k >= 0; --k) polynomial = polynomial * x + power[size_t(k)];
    EXPECT_NEAR(expected, polynomial, 1e-12) << x;
  }
}

TEST(HarmonicShaper, FullScaleCosineGivesEachHarmonicAtItsAmplitude) {
  // These add up to 1, so the scaling of loud sets does not change them beyond rounding.
  const std::array<float, 10> amplitudes = {0.3f,  0.15f, 0.1f,  0.1f,  0.08f,
                                            0.07f, 0.06f, 0.05f, 0.05f, 0.04f};
  THarmonicShaper shaper;
  shaper.SetHarmonics(amplitudes.data(), 10);
  const std::vector<float> out = ShapedCosine(shaper);
  for (int32_t k = 1; k <= 10; ++k)
    EXPECT_NEAR(amplitudes[size_t(k - 1)], HarmonicAmplitude(out, k), 2e-4) << "harmonic " << k;
  // A polynomial of degree 10 cannot make an eleventh harmonic from a cosine.
  EXPECT_NEAR(0.0, HarmonicAmplitude(out, 11), 1e-4);
}

TEST(HarmonicShaper, SecondHarmonicAloneIsHalfCosineOfTwiceTheAngle) {
  // Index 0 is the fundamental, so the second entry is the second harmonic.
  const float h2[2] = {0.0f, 0.5f};
  THarmonicShaper shaper;
  shaper.SetHarmonics(h2, 2);
  // 0.5 T2 = x^2 - 0.5.
  const double* p = shaper.Coefficients();
  EXPECT_NEAR(-0.5, p[0], 1e-15);
  EXPECT_NEAR(0.0, p[1], 1e-15);
  EXPECT_NEAR(1.0, p[2], 1e-15);
  for (int32_t k = 3; k < THarmonicShaper::kCoefficientCount; ++k) EXPECT_NEAR(0.0, p[k], 1e-15);
  const std::vector<float> out = ShapedCosine(shaper);
  EXPECT_NEAR(0.0, HarmonicAmplitude(out, 1), 1e-4);
  EXPECT_NEAR(0.5, HarmonicAmplitude(out, 2), 2e-4);
}

// Sums of absolute amplitudes from 1 up scale all of them by 1 / sum; below
// 1 they stay. The unused eleventh value never counts.
TEST(HarmonicShaper, AmplitudesSummingPastOneAreScaledDown) {
  struct TCase {
    std::vector<float> mAmplitudes;
    double mFirst;
    double mThird;
  };
  // The first set has absolute sum 2, although its signed sum is 0, and is halved. The second sums
  // to 0.7 and stays. In the third, counting the 4.0 would give a sum of 5 and amplitudes of 0.1.
  const TCase cases[] = {
      {{1.0f, 0.0f, -1.0f}, 0.5, -0.5},
      {{0.4f, 0.0f, 0.3f}, 0.4, 0.3},
      {{0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4.0f}, 0.5, 0.5},
  };
  for (const TCase& test : cases) {
    THarmonicShaper shaper;
    shaper.SetHarmonics(test.mAmplitudes.data(), int32_t(test.mAmplitudes.size()));
    // T1 = x, T3 = 4x^3 - 3x.
    const double* p = shaper.Coefficients();
    // For the first case this is 0.5 + 1.5 = 2, and the cubic coefficient is -2.
    EXPECT_NEAR(test.mFirst - 3.0 * test.mThird, p[1], 1e-7);
    EXPECT_NEAR(4.0 * test.mThird, p[3], 1e-7);
  }
  const float loud[10] = {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  THarmonicShaper shaper;
  shaper.SetHarmonics(loud, 10);
  const std::vector<float> out = ShapedCosine(shaper);
  for (int32_t k = 1; k <= 4; ++k) EXPECT_NEAR(0.25, HarmonicAmplitude(out, k), 2e-4) << k;
}

TEST(HarmonicShaper, NoAmplitudesGiveSilence) {
  THarmonicShaper fresh;
  std::vector<float> left = DspTest::Noise(512, 7);
  std::vector<float> right = DspTest::Noise(512, 8);
  // Filled with ones, so the shaper must write the silence itself.
  std::vector<float> outLeft(512, 1.0f);
  std::vector<float> outRight(512, 1.0f);
  fresh.ProcessStereo(left.data(), right.data(), outLeft.data(), outRight.data(), 512);
  EXPECT_EQ(std::vector<float>(512, 0.0f), outLeft);
  EXPECT_EQ(std::vector<float>(512, 0.0f), outRight);

  const float first[1] = {1.0f};
  THarmonicShaper shaper;
  shaper.SetHarmonics(first, 1);
  // A count of zero drops the harmonic set on the line before.
  shaper.SetHarmonics(first, 0);
  shaper.ProcessStereo(left.data(), right.data(), outLeft.data(), outRight.data(), 512);
  EXPECT_EQ(std::vector<float>(512, 0.0f), outLeft);
}

}  // namespace

}  // namespace velmora
