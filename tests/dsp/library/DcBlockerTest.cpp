/*
 * Holds the DC blocker to its recurrence, computed separately in double, and the soft clipper to
 * its closed formula. The blocker tests cover the pole for good and bad rates, state carried
 * across blocks and channels, and the decay of a constant input. The clipper tests cover the
 * straight part, the bend beyond the knee and the ceiling.
 */
#include "dsp/library/DcBlocker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/library/DspTestSupport.h"

namespace velmora {

namespace {

using DspTest::kPi;
using DspTest::ScrambledSignal;

// The filter run in double, as written down: y = x - x1 + R y1.
std::vector<float> Reference(const std::vector<float>& input, double pole, double& x1, double& y1) {
  std::vector<float> output;
  for (float sample : input) {
    // Only the output is rounded to float. The state stays in double, because a rounded y1 would
    // feed its error into later samples and the exact comparisons could fail.
    const double y = double(sample) - x1 + pole * y1;
    x1 = sample;
    y1 = y;
    output.push_back(float(y));
  }
  return output;
}

TEST(DcBlocker, ThePoleLiesTwoPiOverTheRateBelowOne) {
  TDcBlocker blocker;
  // A new blocker starts out at 44100 without any call to SetSampleRate.
  EXPECT_DOUBLE_EQ(1.0 - 2.0 * kPi / 44100.0, blocker.Pole());
  EXPECT_NEAR(0.99985752, blocker.Pole(), 5e-9);
  blocker.SetSampleRate(96000.0);
  EXPECT_DOUBLE_EQ(1.0 - 2.0 * kPi / 96000.0, blocker.Pole());
  // A rate that is no rate keeps the pole inside the unit circle.
  for (double bad : {0.0, -44100.0, 2.0, kPi, std::numeric_limits<double>::quiet_NaN()}) {
    // A rate of 2 would put the pole at 1 - pi, outside the unit circle, and a rate of pi would
    // put it at -1, right on it. The last good rate stays in force.
    blocker.SetSampleRate(bad);
    EXPECT_DOUBLE_EQ(1.0 - 2.0 * kPi / 96000.0, blocker.Pole()) << bad;
  }
}

TEST(DcBlocker, StereoBlocksFollowTheFormulaPerChannelAcrossBlocks) {
  TDcBlocker blocker;
  blocker.SetSampleRate(48000.0);
  const double pole = 1.0 - 2.0 * kPi / 48000.0;
  std::vector<float> left = ScrambledSignal(1000, 9.0f, 5000.0f),
                     right = ScrambledSignal(1000, 9.0f, -300.0f);
  double xl = 0.0, yl = 0.0, xr = 0.0, yr = 0.0;
  const std::vector<float> expectedLeft = Reference(left, pole, xl, yl);
  const std::vector<float> expectedRight = Reference(right, pole, xr, yr);
  // Uneven blocks: the state carries over, tails included.
  int at = 0;
  for (int frames : {3, 250, 1, 500, 246}) {
    blocker.ProcessStereo(left.data() + at, right.data() + at, frames);
    at += frames;
  }
  EXPECT_EQ(expectedLeft, left);
  EXPECT_EQ(expectedRight, right);
}

TEST(DcBlocker, MonoUsesTheLeftStateAndResetClearsIt) {
  TDcBlocker blocker;
  std::vector<float> mono = ScrambledSignal(64, 9.0f, 1000.0f);
  std::vector<float> left = mono, right = ScrambledSignal(64, 9.0f, 0.0f);
  blocker.ProcessMono(mono.data(), 64);
  TDcBlocker stereo;
  stereo.ProcessStereo(left.data(), right.data(), 64);
  EXPECT_EQ(left, mono);

  blocker.Reset();
  std::vector<float> again = ScrambledSignal(64, 9.0f, 1000.0f);
  // The same input must give the same output again; a leftover x1 or y1 would change the first
  // samples.
  blocker.ProcessMono(again.data(), 64);
  EXPECT_EQ(mono, again);
}

// After the first sample x - x1 is zero, so each output is the pole times the one before: y[n] =
// 10000 R^n. That falls to 1/e at about n = 44100 / (2 pi), or 7018.
TEST(DcBlocker, AConstantStepDecaysToOneOverEInAbout7018Samples) {
  TDcBlocker blocker;
  std::vector<float> step(8000, 10000.0f);
  blocker.ProcessMono(step.data(), 8000);
  EXPECT_FLOAT_EQ(10000.0f, step[0]);
  const double pole = 1.0 - 2.0 * kPi / 44100.0;
  for (int n : {1, 100, 7018, 7999}) {
    EXPECT_NEAR(10000.0 * std::pow(pole, n), step[size_t(n)], 1e-2) << n;
  }
  EXPECT_GT(step[7017], 10000.0f / float(std::exp(1.0)));
  EXPECT_LT(step[7020], 10000.0f / float(std::exp(1.0)));
}

struct TClipCase {
  double mInput;
  double mExpected;
};

TEST(SoftClipper, LeavesTheKneeAndBendsBeyondItTowardsTheCeiling) {
  const TSoftClipper clipper;
  const double c = 32767.0;
  // The factor is a float widened to double, slightly above 0.85, so 27851.95 in the table still
  // lies just below the knee.
  const double k = 32767.0 * double(0.85f);
  EXPECT_DOUBLE_EQ(27851.950781226158, clipper.Knee());
  EXPECT_DOUBLE_EQ(c, clipper.Ceiling());
  // At x = k the divisor is c - k, so the curve starts at k itself, and it nears c as x grows. At
  // x = c the divisor is 2(c - k), which gives the midpoint of knee and ceiling, about 30309.5.
  const auto bent = [&](double x) { return c - (c - k) * (c - k) / (c - 2.0 * k + x); };
  const std::vector<TClipCase> cases = {
      {0.0, 0.0},           {1000.0, 1000.0},    {27851.95, 27851.95}, {-27851.95, -27851.95},
      {k, k},               {32767.0, bent(32767.0)}, {40000.0, bent(40000.0)},
      {-40000.0, -bent(40000.0)}, {1e9, bent(1e9)}};
  for (const TClipCase& test : cases) {
    EXPECT_DOUBLE_EQ(test.mExpected, clipper.Clip(test.mInput)) << test.mInput;
    // The curve is odd: negating the input only negates the output.
    EXPECT_DOUBLE_EQ(-clipper.Clip(test.mInput), clipper.Clip(-test.mInput)) << test.mInput;
  }
  EXPECT_NEAR(30309.48, clipper.Clip(32767.0), 0.01);
  EXPECT_NEAR(31351.0, clipper.Clip(40000.0), 1.0);
  EXPECT_LT(clipper.Clip(1e9), 32767.0);
  EXPECT_GT(clipper.Clip(1e9), 32766.9);
  // Slope 1 at the knee: no kink.
  const double h = 1e-3;
  EXPECT_NEAR(1.0, (clipper.Clip(k + h) - clipper.Clip(k)) / h, 1e-3);
}

}  // namespace

}  // namespace velmora
