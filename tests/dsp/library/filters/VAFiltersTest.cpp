/*
 * Holds the virtual analogue filter models to formulas written out independently here. Small
 * impulses are compared with analogue prototypes, loud noise with a plain recursion, and the
 * block, stereo and side-by-side forms with the simpler calls they must reproduce. The remaining
 * tests cover clamping, repeated set-ups, drive, and the vowel, decimator, comb, modulation and
 * distortion models. Many of them read or overwrite the models' members directly, so a change to a
 * coefficient's meaning needs a matching change here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <iterator>
#include <vector>

#include "dsp/library/CurveTables.h"
#include "dsp/library/DspTestSupport.h"
#include "dsp/library/filters/VAFilters.h"

namespace velmora {

namespace {

using DspTest::kPi;
using TComplex = std::complex<double>;

constexpr double kSampleRate = 44100.0;
constexpr float kSmall = 1e-3f;  // Small enough for every saturation to be linear.
// 1900 and 2100 Hz sit close around the 2000 Hz cutoff the prototype tests use, where resonance
// makes an error show most. The last one stays below half the sample rate.
const double kFrequencies[] = {60.0, 400.0, 1000.0, 1900.0, 2100.0, 4000.0, 9000.0, 17000.0};

// s of the prewarped bilinear transform for a prototype normalised to the
// cutoff, at the frequency f.
TComplex PrototypeS(double cutoff, double f) {
  // At the cutoff the quotient is 1 and s is exactly j. Above it the warping shows: for a cutoff
  // of 2000 Hz, 4000 Hz gives about 2.04j instead of 2j.
  return TComplex(0.0, std::tan(kPi * f / kSampleRate) / std::tan(kPi * cutoff / kSampleRate));
}

// Compares the model's small-level impulse response, at each frequency,
// with the prototype.
void ExpectPrototype(const std::function<float(float)>& tick,
                     const std::function<TComplex(TComplex)>& prototype, double cutoff,
                     const char* what) {
  const std::vector<float> impulse = DspTest::ImpulseResponse(tick, 32768, kSmall);
  for (double f : kFrequencies) {
    const TComplex measured = DspTest::SpectrumAt(impulse, f, kSampleRate);
    const TComplex expected = prototype(PrototypeS(cutoff, f));
    // The difference is taken between complex values, so a wrong phase fails as well as a wrong
    // level. The absolute part of the tolerance keeps the check usable where the response is
    // nearly zero.
    EXPECT_NEAR(std::abs(measured - expected), 0.0, 2e-4 * std::abs(expected) + 1e-6)
        << what << " at " << f << " Hz: |H| " << std::abs(measured) << " against "
        << std::abs(expected);
  }
}

TEST(VAFiltersTest, TwoPoleModesFollowTheirPrototypes) {
  const double cutoff = 2000.0, r = 0.4;
  for (int32_t mode = 0; mode <= 5; ++mode) {
    TVA2PoleFilter filter;
    filter.SetParameters(mode, cutoff, kSampleRate, r, 0.0);
    // k is the damping, the factor of s in the denominator. The three weights form the numerator,
    // and each mode sets them before the shared formula below uses them.
    double k, gain = 1.0;
    TComplex low = 0.0, band = 0.0, high = 0.0;
    // The bandwidth shrinks as resonance rises: r = 0.4 gives 0.36 * 3.925 + 0.075 = 1.488
    // octaves.
    const double octaves = (1 - r) * (1 - r) * 3.925 + 0.075;
    if (mode == 3) {
      // The lower band edge, half the bandwidth below the cutoff, as a prewarped ratio to the
      // cutoff. Here it is about 0.594, which makes k about 1.09.
      const double rho = std::tan(std::pow(2.0, -octaves / 2) * kPi * cutoff / kSampleRate) /
                         std::tan(kPi * cutoff / kSampleRate);
      k = std::fabs(1 - rho * rho) / rho;
      // Weighting the band by k makes the gain exactly 1 at the cutoff, where s = j and the
      // numerator and denominator are both k * j.
      band = k;
    } else if (mode == 4) {
      k = 1 / octaves;
      // Low plus high gives s * s + 1, which is zero at s = j: a notch at the cutoff.
      low = high = 1.0;
    } else if (mode == 5) {
      const double q = r * r * 31 + 1;
      k = 1 / q;
      // At s = j the sum 1 + s + s * s leaves only s, so the level there is 1 / k = q. For r = 0.4
      // that is 5.96, and the gain of about 0.617 brings it to roughly 3.68.
      low = band = high = 1.0;
      gain = 1 / ((q - 1) * 0.125 + 1);
    } else {
      // r = 0.4 gives q = 2.854 and l = 1.26925, so the gain is about 0.788, or twice that for the
      // band-pass of mode 2.
      const double q = r * r * 15.65 + 0.35;
      k = 1 / q;
      const double l = (q - 0.7) * 0.125 + 1;
      gain = (mode == 2 ? 2.0 : 1.0) / l;
      (mode == 0 ? low : mode == 1 ? high : band) = 1.0;
    }
    ExpectPrototype([&](float x) { return filter.Tick(0, x); },
                    [&](TComplex s) { return gain * (low + band * s + high * s * s) / (s * s + k * s + 1.0); },
                    cutoff, ("2-pole mode " + std::to_string(mode)).c_str());
  }
}

TEST(VAFiltersTest, K35ModesFollowTheirPrototypes) {
  const double cutoff = 2000.0, r = 0.3;
  // 0.3 * 1.99 + 0.01 - 0.001 = 0.606. At full resonance it would be 1.999, just under the 2 at
  // which the loop below would oscillate.
  const double k = r * 1.99 + 0.01 - 0.001;  // drive 0
  for (int32_t mode = 0; mode <= 2; ++mode) {
    TVAKorg35Filter filter;
    filter.SetParameters(mode, cutoff, kSampleRate, r, 0.0);
    // The 1 / k cancels the k in the prototype's numerators, so what remains at low resonance is a
    // plain gain. In mode 0 the level at zero frequency is 1 / 1.135, about 0.881.
    const double gain = mode == 0 ? 1 / k / (1.5 * r * r + 1) : (mode == 1 ? 2.2 : 1.0) / k / (r * r + 1);
    // One-pole low- and high-pass sections; the loop feeds the high-pass of
    // the output back.
    auto prototype = [&](TComplex s) {
      // At the cutoff low * high is exactly 1/2, so the denominators come to 1 - k / 2, here
      // 0.697.
      const TComplex low = 1.0 / (1.0 + s), high = s / (1.0 + s);
      if (mode == 0) return gain * k * low * low / (1.0 - k * high * low);
      if (mode == 1) return gain * k * low * low * high / (1.0 - k * low * high);
      return gain * k * high / (1.0 - k * low * high);
    };
    ExpectPrototype([&](float x) { return filter.Tick(0, x); }, prototype, cutoff,
                    ("K35 mode " + std::to_string(mode)).c_str());
  }
}

TEST(VAFiltersTest, LadderOutputMixesFollowTheirPrototypes) {
  const double cutoff = 2000.0, r = 0.5;
  // 3.98 * 0.5 = 1.99. Four one-pole stages at the cutoff multiply to -1/4, so the denominator
  // below is 1 - 1.99 / 4 = 0.5025 there and would reach zero at k = 4.
  const double k = (4 - 0.02) * r;  // drive 0
  for (int32_t mode = 0; mode < TVAMoogLadderFilter::kNumModes; ++mode) {
    TVAMoogLadderFilter filter;
    filter.SetParameters(mode, cutoff, kSampleRate, r, 0.0);
    const double* w = TVAMoogLadderFilter::kOutputWeights[mode];
    // Odd modes below 8 get 1 - 0.09 = 0.91, modes 8 and 9 fixed gains, and the remaining ones 3
    // to the power 0.45, about 1.64. The order of the tests matters, because 9 is odd too and must
    // not take the first case.
    const double gain = (mode % 2 == 1 && mode < 8) ? 1 - (0.6 * r) * (0.6 * r)
                        : mode == 8                 ? 4.0
                        : mode == 9                 ? 2.0
                                                    : std::pow(4 * r + 1, 0.45);
    auto prototype = [&](TComplex s) {
      const TComplex l = 1.0 / (1.0 + s);
      // Nested form of the output mix: w[0] weighs the signal entering the first stage, and w[n]
      // the signal after n stages.
      const TComplex mix = w[0] + l * (w[1] + l * (w[2] + l * (w[3] + l * w[4])));
      return gain * mix / (1.0 + k * l * l * l * l);
    };
    ExpectPrototype([&](float x) { return filter.Tick(0, x); }, prototype, cutoff,
                    ("ladder mode " + std::to_string(mode)).c_str());
  }
}

TEST(VAFiltersTest, CutoffIsClampedToTheModelRange) {
  EXPECT_DOUBLE_EQ(ClampVACutoff(30000.0, 44100.0), 18000.0);
  EXPECT_EQ(ClampVACutoff(5.0, 44100.0), 20.0);
  TVAMoogLadderFilter high, limit;
  high.SetParameters(0, 30000.0, 44100.0, 0.5, 0.0);
  limit.SetParameters(0, 18000.0, 44100.0, 0.5, 0.0);
  // Exact equality of the coefficients shows that SetParameters clamps before it computes anything
  // from the cutoff.
  EXPECT_EQ(high.mStages[0].mG, limit.mStages[0].mG);
  TVA2PoleFilter low, floor;
  low.SetParameters(0, 5.0, 44100.0, 0.5, 0.0);
  floor.SetParameters(0, 20.0, 44100.0, 0.5, 0.0);
  EXPECT_EQ(low.mG, floor.mG);
}

TEST(VAFiltersTest, RepeatedSetUpsDoNoWorkButTheVowelTakesItsDrive) {
  TVAKorg35Filter filter;
  filter.SetParameters(0, 1000.0, kSampleRate, 0.5, 0.2);
  // No set-up would compute this value, so it survives only if the next call with equal settings
  // skips the work. The changed drive afterwards has to overwrite it.
  filter.mK = 123.0;  // Marks the coefficients.
  filter.SetParameters(0, 1000.0, kSampleRate, 0.5, 0.2);
  EXPECT_EQ(filter.mK, 123.0);
  filter.SetParameters(0, 1000.0, kSampleRate, 0.5, 0.3);
  EXPECT_NE(filter.mK, 123.0);

  TVAVowelFilter vowel;
  vowel.SetParameters(0.3, kSampleRate, 0.5, 0.0);
  // The same kind of mark for the vowel. A change of drive alone must leave the gain standing and
  // still reach the saturation stage.
  vowel.mOutputGain = 7.0;
  vowel.SetParameters(0.3, kSampleRate, 0.5, 0.8);
  EXPECT_EQ(vowel.mOutputGain, 7.0);
  EXPECT_EQ(vowel.mSaturation.mDrive, 0.8);
}

// The saturation and the two-pole step in their plain textbook order, to
// hold the reordered fast forms to.
double PlainSaturate(double x) {
  // For small x the quotient tends to y / 2, so the result is x itself; for large x it tends to
  // the sign of x, so the result nears 4 or -4. In between, x = 2 gives y = 1, p = 43 and 4 * 43 /
  // 91, about 1.89.
  const double y = x * 0.5;
  const double t = std::fabs(y);
  const double p = t * t * t + 6.0 * t * t + 12.0 * t + 24.0;
  return 4.0 * (y * p / (t * p + 48.0));
}

// The fused form too; a pair's lanes are the single steps to the bit.
TEST(VAFiltersTest, SaturationMatchesItsPlainForm) {
  // The tolerance is purely relative, so the 0.0 case must come out as exactly zero.
  for (double x : {0.0, 1e-9, -0.003, 0.5, -1.0, 2.7, -7.5, 40.0, -1e4, 3e7}) {
    const double plain = PlainSaturate(x);
    EXPECT_NEAR(VASaturate(x), plain, 1e-14 * std::fabs(plain)) << x;
    EXPECT_NEAR(VASaturateWith<true>(x), plain, 1e-14 * std::fabs(plain)) << x;
    // The lanes get opposite signs so that swapped lanes, or one lane copied to both, would fail.
    const TVADoublePair pair = VASaturateWith<false>(TVADoublePair{x, -x});
    EXPECT_EQ(pair[0], VASaturate(x)) << x;
    EXPECT_EQ(pair[1], VASaturate(-x)) << x;
    const TVADoublePair fused = VASaturateWith<true>(TVADoublePair{-x, x});
    EXPECT_EQ(fused[0], VASaturateWith<true>(-x)) << x;
    EXPECT_EQ(fused[1], VASaturateWith<true>(x)) << x;
  }
  // The two ends of the curve: slope 1 near zero and a limit of 4.
  EXPECT_NEAR(VASaturate(1e-6) / 1e-6, 1.0, 1e-9);
  EXPECT_NEAR(VASaturate(1e9), 4.0, 1e-6);
}

// A loud, saturating signal through every mode, against the plain step on
// the same coefficients; a frame of the block is also the sample step. The
// cutoff jumps halfway: the state carries over to the new coefficients.
TEST(VAFiltersTest, TwoPoleRunsThePlainRecursion) {
  const std::vector<float> input = DspTest::Noise(2000, 7, 30000.0f);
  const size_t half = input.size() / 2;
  for (int mode = 0; mode <= 5; ++mode) {
    TVA2PoleFilter filter;
    filter.SetSampleScale(32767.0);
    filter.SetParameters(mode, 1500.0, kSampleRate, 0.9, 0.4);
    std::vector<float> block = input;
    filter.ProcessMono(block.data(), int32_t(half));
    // Keeps the first half's coefficients, which the next SetParameters overwrites. The recursion
    // below needs both sets because it replays the whole input from the start.
    TVA2PoleFilter first = filter;
    filter.SetParameters(mode, 6000.0, kSampleRate, 0.9, 0.4);
    filter.ProcessMono(block.data() + half, int32_t(input.size() - half));
    TVA2PoleFilter single;
    single.SetSampleScale(32767.0);
    single.SetParameters(mode, 1500.0, kSampleRate, 0.9, 0.4);
    // These run on across the jump without a reset, just as the filter's own state has to.
    double s1 = 0.0, s2 = 0.0;
    for (size_t n = 0; n < input.size(); ++n) {
      if (n == half) single.SetParameters(mode, 6000.0, kSampleRate, 0.9, 0.4);
      const TVA2PoleFilter& f = n < half ? first : filter;
      const double x = input[n] / 32767.0;
      // The high-pass comes from the input and the two old states alone, so the feedback is solved
      // within the sample and not delayed by one. The band-pass and low-pass then follow from it
      // in turn.
      const double hp = (x - s2 - (f.mK + f.mG) * s1) * f.mH;
      const double bp = f.mG * hp + s1;
      // Only what goes on into the states is saturated. The low-pass and the output mix use the
      // band-pass as it is.
      const double q = PlainSaturate(bp);
      s1 = f.mG * hp + q;
      const double lp = f.mG * bp + s2;
      s2 = f.mG * q + lp;
      const double y =
          (f.mLowWeight * lp + f.mBandWeight * bp + f.mHighWeight * hp) * f.mOutputGain;
      const double expected = f.mSaturation.Apply(y) * 32767.0;
      // The model is compared in the engine's scale, so the absolute part, 0.001 out of about
      // 32767, matters only for samples near zero.
      ASSERT_NEAR(block[n], expected, 1e-6 * std::fabs(expected) + 1e-3)
          << "mode " << mode << " frame " << n;
      // The sample step must equal the block exactly, with no tolerance, including at the frame
      // where the settings change.
      ASSERT_EQ(single.Tick(0, input[n]), block[n]) << "mode " << mode << " frame " << n;
    }
    // The outputs are floats; the states show the step to the last bit.
    EXPECT_EQ(single.mS1[0], filter.mS1[0]) << "mode " << mode;
    EXPECT_EQ(single.mS2[0], filter.mS2[0]) << "mode " << mode;
    EXPECT_EQ(single.mC[0], filter.mC[0]) << "mode " << mode;
    EXPECT_EQ(single.mQ[0], filter.mQ[0]) << "mode " << mode;
  }
}

// Both channels of a stereo block step together; each is its own sample
// step to the last bit of the state.
TEST(VAFiltersTest, TwoPoleStereoBlocksAreTheSampleSteps) {
  // The channels differ in both noise and level, so mixed-up channels cannot pass unnoticed.
  const std::vector<float> left = DspTest::Noise(500, 3, 30000.0f);
  const std::vector<float> right = DspTest::Noise(500, 4, 20000.0f);
  for (int mode = 0; mode <= 5; ++mode) {
    TVA2PoleFilter block, single;
    for (TVA2PoleFilter* filter : {&block, &single}) {
      filter->SetSampleScale(32767.0);
      filter->SetParameters(mode, 900.0, kSampleRate, 0.7, 0.2);
    }
    std::vector<float> blockLeft = left, blockRight = right;
    block.ProcessStereo(blockLeft.data(), blockRight.data(), int32_t(left.size()));
    for (size_t n = 0; n < left.size(); ++n) {
      ASSERT_EQ(single.Tick(0, left[n]), blockLeft[n]) << "mode " << mode << " frame " << n;
      ASSERT_EQ(single.Tick(1, right[n]), blockRight[n]) << "mode " << mode << " frame " << n;
    }
    for (int channel = 0; channel < 2; ++channel) {
      EXPECT_EQ(single.mS1[channel], block.mS1[channel]) << mode << " " << channel;
      EXPECT_EQ(single.mS2[channel], block.mS2[channel]) << mode << " " << channel;
      EXPECT_EQ(single.mC[channel], block.mC[channel]) << mode << " " << channel;
      EXPECT_EQ(single.mQ[channel], block.mQ[channel]) << mode << " " << channel;
    }
  }
}

// A two-pole filter in the engine's scale with a state of its own in each
// channel from a first block at these settings.
void WarmTwoPole(TVA2PoleFilter& filter, int32_t mode, double cutoff, double resonance,
                 double drive, uint32_t seed) {
  filter.SetSampleScale(32767.0);
  filter.SetParameters(mode, cutoff, kSampleRate, resonance, drive);
  // The channels are fed different noise, so their states differ and a later mix-up between them
  // would show.
  std::vector<float> warmLeft = DspTest::Noise(40, 10 + seed, 20000.0f);
  std::vector<float> warmRight = DspTest::Noise(40, 60 + seed, 20000.0f);
  filter.ProcessStereo(warmLeft.data(), warmRight.data(), 40);
}

// Filters side by side, each with its own mode, settings, state, frame
// count (the longest one past the others runs alone) and channels (a mono
// block where it has no right buffer), give what each one's own block
// gives, to the last bit of output and state, at each vector build (the
// plain one runs the four-lane code, as AVX2 does; the 512-bit one the
// eight-lane code past four channels).
TEST(VAFiltersTest, TwoPoleFiltersSideBySideAreTheirOwnBlocks) {
  struct TCase {
    int32_t mode;
    double cutoff, resonance, drive;
    int32_t frames;
    bool mono;
  };
  // Mono entries fill one channel and the others two, so the first three filters already make five
  // channels. The frame counts run from 1 to 300, so filters drop out at different points.
  const TCase cases[] = {
      {0, 900.0, 0.7, 0.2, 300, false},  {1, 4000.0, 0.1, 0.0, 300, true},
      {2, 200.0, 0.95, 0.6, 250, false}, {5, 12000.0, 0.5, 0.0, 300, false},
      {3, 1500.0, 0.3, 0.0, 17, true},   {4, 600.0, 0.8, 0.9, 300, true},
      {0, 60.0, 0.0, 0.0, 299, false},   {1, 2500.0, 0.6, 0.3, 300, false},
      {2, 800.0, 0.4, 0.0, 300, true},   {4, 5000.0, 0.99, 0.0, 1, false},
      {5, 300.0, 0.2, 0.5, 300, true},   {0, 7000.0, 0.9, 0.0, 280, true},
      {1, 90.0, 0.3, 0.0, 300, true},
  };
  DspTest::ForEachVectorBuild([&] {
    for (int32_t count = 1; count <= int32_t(std::size(cases)); ++count) {
      // Sized in full before pointers are taken: the lists below hold addresses of these elements,
      // which a later resize could move.
      std::vector<TVA2PoleFilter> together(count), alone(count);
      std::vector<std::vector<float>> left(count), right(count);
      std::vector<float*> lefts, rights;
      std::vector<TVA2PoleFilter*> filters;
      std::vector<int32_t> frames;
      for (int32_t i = 0; i < count; ++i) {
        const TCase& c = cases[i];
        for (TVA2PoleFilter* filter : {&together[i], &alone[i]}) {
          // Warmed at twice the cutoff and then set to the real one, so the tested block starts
          // from a state that other coefficients left behind.
          WarmTwoPole(*filter, c.mode, c.cutoff * 2.0, c.resonance, c.drive, uint32_t(i));
          filter->SetParameters(c.mode, c.cutoff, kSampleRate, c.resonance, c.drive);
        }
        left[i] = DspTest::Noise(c.frames, 20 + i, 30000.0f);
        right[i] = DspTest::Noise(c.frames, 40 + i, 25000.0f);
        lefts.push_back(left[i].data());
        rights.push_back(c.mono ? nullptr : right[i].data());
        filters.push_back(&together[i]);
        frames.push_back(c.frames);
      }
      // The buffers are processed in place, so their input is gone afterwards. A return of false
      // means there is no side-by-side build to compare, and the skip then leaves the lambda.
      if (!TVA2PoleFilter::ProcessSideBySide(filters.data(), lefts.data(), rights.data(),
                                             frames.data(), count)) {
        GTEST_SKIP() << "no fused builds on this processor";
      }
      for (int32_t i = 0; i < count; ++i) {
        // The same length, seed and level give the same noise again, which restores the input that
        // was overwritten above.
        std::vector<float> expectedLeft = DspTest::Noise(cases[i].frames, 20 + i, 30000.0f);
        std::vector<float> expectedRight = DspTest::Noise(cases[i].frames, 40 + i, 25000.0f);
        if (cases[i].mono) {
          alone[i].ProcessMono(expectedLeft.data(), cases[i].frames);
        } else {
          alone[i].ProcessStereo(expectedLeft.data(), expectedRight.data(), cases[i].frames);
        }
        EXPECT_EQ(left[i], expectedLeft) << count << " filters, filter " << i;
        // For a mono filter neither call was given the right buffer, so this checks that the noise
        // in it is still untouched.
        EXPECT_EQ(right[i], expectedRight) << count << " filters, filter " << i;
        for (int channel = 0; channel < 2; ++channel) {
          EXPECT_EQ(alone[i].mS1[channel], together[i].mS1[channel]) << count << " " << i;
          EXPECT_EQ(alone[i].mS2[channel], together[i].mS2[channel]) << count << " " << i;
          EXPECT_EQ(alone[i].mC[channel], together[i].mC[channel]) << count << " " << i;
          EXPECT_EQ(alone[i].mQ[channel], together[i].mQ[channel]) << count << " " << i;
        }
      }
    }
  });
}

// Swept filters side by side with settled ones: each swept one gives what
// its own swept block gives (the lanes compute the coefficients four at a
// time, so within a rounding), the settled ones their own block to the
// last bit, whatever lanes, frame counts and points they share, at each
// vector build.
TEST(VAFiltersTest, SweptTwoPoleFiltersSideBySideAreTheirOwnSweptBlocks) {
  InitCurveLookupTables();
  struct TCase {
    int32_t mode;
    double cutoff, resonance, drive;
    int32_t frames;
    bool mono, swept;
  };
  // Five swept and two settled filters. The lengths from 30 to 129 frames make the sweeps end at
  // different times while others are still running.
  const TCase cases[] = {
      {0, 900.0, 0.7, 0.2, 64, false, true},   {1, 4000.0, 0.1, 0.0, 61, true, false},
      {2, 200.0, 0.95, 0.6, 64, false, true},  {5, 12000.0, 0.5, 0.0, 30, true, true},
      {4, 600.0, 0.8, 0.9, 64, true, true},    {0, 60.0, 0.0, 0.0, 64, false, false},
      {1, 2500.0, 0.6, 0.3, 129, false, true},
  };
  DspTest::ForEachVectorBuild([&] {
    const int32_t count = int32_t(std::size(cases));
    std::vector<TVA2PoleFilter> together(count), alone(count);
    std::vector<std::vector<float>> left(count), right(count);
    std::vector<TVA2PoleSweep> sweeps(count);
    std::vector<float*> lefts, rights;
    std::vector<const TVA2PoleSweep*> swept;
    std::vector<TVA2PoleFilter*> filters;
    std::vector<int32_t> frames;
    for (int32_t i = 0; i < count; ++i) {
      const TCase& c = cases[i];
      for (TVA2PoleFilter* filter : {&together[i], &alone[i]}) {
        WarmTwoPole(*filter, c.mode, c.cutoff, c.resonance, c.drive, uint32_t(i));
      }
      // A cutoff gliding up an octave over the block, in steps 3 to 6
      // frames apart that differ between the filters.
      TVA2PoleSweep& sweep = sweeps[i];
      // Points start at frame 0 and rise. Filter 0 gets 0, 3, 9, 13 and so on, filter 1 gets 0, 4,
      // 8. The longest block, 129 frames in filter 6, takes 32 points, which the sweep's arrays
      // must be able to hold, so check them before lengthening a case.
      for (int32_t at = 0; at < c.frames; at += 3 + (at + i) % 4) {
        sweep.mAt[sweep.mCount] = at;
        // The exponent is the fraction of the block already passed, so the glide starts at the
        // cutoff and ends just short of the octave: 127 / 129 at the last point of the longest
        // block.
        sweep.mGains[sweep.mCount++] =
            TVA2PoleFilter::SweptGain(c.cutoff * std::pow(2.0, double(at) / c.frames), kSampleRate);
      }
      left[i] = DspTest::Noise(c.frames, 20 + i, 30000.0f);
      right[i] = DspTest::Noise(c.frames, 40 + i, 25000.0f);
      lefts.push_back(left[i].data());
      rights.push_back(c.mono ? nullptr : right[i].data());
      // A null entry marks a filter that keeps its settled coefficients.
      swept.push_back(c.swept ? &sweeps[i] : nullptr);
      filters.push_back(&together[i]);
      frames.push_back(c.frames);
    }
    if (!TVA2PoleFilter::ProcessSideBySide(filters.data(), lefts.data(), rights.data(),
                                           frames.data(), count, swept.data())) {
      GTEST_SKIP() << "no fused builds on this processor";
    }
    for (int32_t i = 0; i < count; ++i) {
      const TCase& c = cases[i];
      std::vector<float> expectedLeft = DspTest::Noise(c.frames, 20 + i, 30000.0f);
      std::vector<float> expectedRight = DspTest::Noise(c.frames, 40 + i, 25000.0f);
      float* expectedRightData = c.mono ? nullptr : expectedRight.data();
      if (c.swept) {
        alone[i].ProcessSwept(sweeps[i], expectedLeft.data(), expectedRightData, c.frames);
        for (int32_t n = 0; n < c.frames; ++n) {
          // The samples are on the engine's scale of about 32767, so 0.01 allows for rounding in
          // the coefficients and little more.
          ASSERT_NEAR(left[i][size_t(n)], expectedLeft[size_t(n)], 0.01) << i << " frame " << n;
          ASSERT_NEAR(right[i][size_t(n)], expectedRight[size_t(n)], 0.01) << i << " frame " << n;
        }
        // After the block the filter must hold the last point's gain exactly, however the lanes
        // rounded on the way there.
        const double last = sweeps[i].mGains[sweeps[i].mCount - 1];
        EXPECT_EQ(together[i].mG, last) << i;
        EXPECT_EQ(alone[i].mG, last) << i;
      } else {
        if (c.mono) {
          alone[i].ProcessMono(expectedLeft.data(), c.frames);
        } else {
          alone[i].ProcessStereo(expectedLeft.data(), expectedRight.data(), c.frames);
        }
        EXPECT_EQ(left[i], expectedLeft) << i;
        EXPECT_EQ(right[i], expectedRight) << i;
        EXPECT_EQ(together[i].mS1[1], alone[i].mS1[1]) << i;
      }
      // Applies to the settled filters too, where the exact check above has already passed it. For
      // the swept ones it bounds how far the state has drifted.
      EXPECT_NEAR(together[i].mS1[1], alone[i].mS1[1], 1e-9) << i;
    }
  });
}

TEST(VAFiltersTest, DriveStage) {
  TVASaturationStage stage;
  EXPECT_EQ(stage.Apply(0.7), 0.7);
  stage.SetDrive(1.0);
  EXPECT_NEAR(stage.Apply(1.0), 0.25, 1e-15);
  EXPECT_NEAR(stage.Apply(-1.0), -0.25, 1e-15);
  stage.SetDrive(0.5);
  EXPECT_NEAR(stage.Apply(1.0), 0.5, 1e-15);
  // Turning the drive back to 0 must bring back an exact pass-through, with nothing left over from
  // the earlier settings.
  stage.SetDrive(0.0);
  EXPECT_EQ(stage.Apply(0.7), 0.7);
}

TEST(VAFiltersTest, TwoPoleOutsideItsModesIsSilent) {
  TVA2PoleFilter filter;
  // 6 is the first mode past the last valid one. The buffer has to be overwritten with zeros;
  // leaving the input in it would let the dry signal through.
  filter.SetParameters(6, 1000.0, kSampleRate, 0.5, 0.0);
  std::vector<float> samples(64, 0.5f);
  filter.ProcessMono(samples.data(), 64);
  EXPECT_EQ(samples, std::vector<float>(64, 0.0f));
}

TEST(VAFiltersTest, VowelPositionsInterpolateTheFormantTable) {
  TVAVowelFilter vowel;
  vowel.SetParameters(1.0, kSampleRate, 0.5, 0.0);
  // The top position lands on row 9 itself, so the match is exact.
  for (int n = 0; n < 3; ++n) EXPECT_EQ(vowel.mSections[n].mCutoff, TVAVowelFilter::kFormants[9][n]);
  vowel.SetParameters(0.5, kSampleRate, 0.5, 0.0);
  for (int n = 0; n < 3; ++n)
    EXPECT_DOUBLE_EQ(vowel.mSections[n].mCutoff, 0.9375 * TVAVowelFilter::kFormants[5][n] +
                                                     0.0625 * TVAVowelFilter::kFormants[4][n]);
  EXPECT_EQ(vowel.mSections[0].mMode, 5);
  // Comes to 2.125.
  EXPECT_DOUBLE_EQ(vowel.mOutputGain, 0.0625 * 18.0 + 1.0);
}

TEST(VAFiltersTest, DecimatorQuantisesToItsSteps) {
  TVADecimatorFilter decimator;
  decimator.SetParameters(kSampleRate / 2, kSampleRate, 0.0, 0.0);
  // The third and fourth inputs are below the threshold of 0.00001584 in size and must pass
  // unchanged; the others are quantised.
  const float inputs[] = {0.1234567f, -0.3333333f, 0.00001f, -0.000015f, 0.5f};
  for (float x : inputs) {
    float sample = x;
    decimator.ProcessMono(&sample, 1);
    const double step = std::pow(2.0, -25.0);
    // Sizes are rounded up to the next step and the sign is put back, so values move away from
    // zero on both sides.
    const double expected =
        std::fabs(x) > 0.00001584 ? std::copysign(std::ceil(std::fabs(x) / step) * step, x) : x;
    EXPECT_EQ(sample, float(expected)) << x;
  }
  // Depth 1: steps of 0.5; a hold rate of a quarter of fs holds each value
  // for two samples.
  decimator.SetParameters(kSampleRate / 4, kSampleRate, 1.0, 0.0);
  // Starts the hold afresh, so the first sample below is surely one that gets taken. 0.3 rounds up
  // to 0.5 and is held over 0.9; -0.2 goes to -0.5 and is held over 0.1.
  decimator.Reset();
  float samples[4] = {0.3f, 0.9f, -0.2f, 0.1f};
  decimator.ProcessMono(samples, 4);
  EXPECT_EQ(samples[0], 0.5f);
  EXPECT_EQ(samples[1], 0.5f);
  EXPECT_EQ(samples[2], -0.5f);
  EXPECT_EQ(samples[3], -0.5f);
}

TEST(VAFiltersTest, CombSettlesOnTheDelayOfItsNote) {
  TVACombFilter comb;
  comb.SetParameters(69.0, kSampleRate, 0.0, 0.0);
  // Silence gives the delay ramp time to reach its target. Note 69 is 440 Hz, and 44100 / 440 is
  // about 100.227 samples.
  std::vector<float> silence(1000, 0.0f);
  comb.ProcessMono(silence.data(), 1000);
  EXPECT_NEAR(comb.mDelayRamps[0].mValue, 100.227, 0.0005);
  EXPECT_EQ(comb.mDelayRamps[1].mValue, comb.mDelayRamps[0].mValue);
  // Notes below 1 count as 1.
  TVACombFilter low, one;
  low.SetParameters(0.25, kSampleRate, 0.0, 0.0);
  one.SetParameters(1.0, kSampleRate, 0.0, 0.0);
  EXPECT_EQ(low.mDelayRamps[0].mTarget, one.mDelayRamps[0].mTarget);
  // A small impulse comes back half as loud after the delay of 50.11
  // samples (no feedback), spread over the interpolation's four taps.
  comb.SetParameters(69.0 + 12.0, kSampleRate, 0.0, 0.0);
  // The ramp stood near 100.227 a moment ago. After the reset the echo has to appear at the new
  // delay at once, with nothing of the earlier signal left in the rings.
  comb.Reset();
  std::vector<float> impulse(200, 0.0f);
  impulse[0] = kSmall;
  comb.ProcessMono(impulse.data(), 200);
  EXPECT_EQ(impulse[0], kSmall);
  double echo = 0.0;
  for (int i = 1; i < 200; ++i) {
    // A delay of 50.11 falls between samples 50 and 51, so the four taps are 49 to 52 and
    // everything else must be exactly zero.
    if (i < 49 || i > 52) {
      EXPECT_EQ(impulse[size_t(i)], 0.0f) << i;
    }
    echo += impulse[size_t(i)];
  }
  // The taps share out the echo, so only their sum is fixed: half the impulse, 0.0005.
  EXPECT_NEAR(echo, 0.5 * kSmall, 1e-9);
}

TEST(VAFiltersTest, ModulationMixesTheOscillatorWithTheDrySignal) {
  TVAModulationFilter wet, dry;
  wet.SetParameters(0, 69.0, kSampleRate, 1.0, 0.0);
  dry.SetParameters(0, 69.0, kSampleRate, 0.0, 0.0);
  std::vector<float> a(100, 0.5f), b(100, 0.5f);
  wet.ProcessMono(a.data(), 100);
  dry.ProcessMono(b.data(), 100);
  for (int n = 0; n < 100; ++n) {
    // The sine of the shared float tables.
    EXPECT_NEAR(a[size_t(n)], 0.5 * std::sin(2 * kPi * 440.0 * n / kSampleRate), 4e-6) << n;
    EXPECT_EQ(b[size_t(n)], 0.5f);
  }
}

TEST(VAFiltersTest, DistortionWithoutAmountAtNeutralTonePasses) {
  TVADistortionFilter distortion;
  distortion.SetParameters(0, 0.5, kSampleRate, 0.0, 0.0);
  std::vector<float> samples(64);
  for (int n = 0; n < 64; ++n) samples[size_t(n)] = float(std::sin(n * 0.3) * 0.5);
  const std::vector<float> input = samples;
  distortion.ProcessMono(samples.data(), 64);
  // Needs a tolerance because the samples still run through the filter's arithmetic, even though
  // neither the shaper nor the tone should change them.
  for (int n = 0; n < 64; ++n) EXPECT_NEAR(samples[size_t(n)], input[size_t(n)], 1e-5) << n;
}

TEST(VAFiltersTest, DistortionShapesAndFoldsByTheirCurves) {
  const double amount = 0.6;
  for (int32_t mode : {0, 1}) {
    // A neutral tone: the shelf at 0 dB passes the shaped samples.
    TVADistortionFilter distortion;
    distortion.SetParameters(mode, 0.5, kSampleRate, amount, 0.0);
    for (double x = -0.95; x < 1.0; x += 0.05) {
      float sample = float(x);
      distortion.ProcessMono(&sample, 1);
      double expected;
      if (mode == 0) {
        // For an amount of 0.6, k = 1.5 to the fourth = 5.0625. An input of 0.5 is shaped to about
        // 0.858, and the level factor of 0.7 brings it to about 0.601.
        const double k = std::pow(2.5 * amount, 4.0);
        expected = (k + 1.0) * x / (std::fabs(x) * k + 1.0) * (1.0 - amount * 0.5);
      } else {
        // Here k = 4.24, so the sine reaches its crest at an input of 1 / 4.24, about 0.236, and
        // folds back to zero near 0.472. Inputs up to 0.95 therefore pass through several folds.
        const double k = 9.0 * amount * amount + 1.0;
        const double folded = std::pow(std::fabs(std::sin(std::fabs(x) * k * kPi / 2.0)), 1.2412068);
        // The curve is computed on the size of the input and the sign is restored afterwards,
        // which keeps it symmetric.
        expected = std::copysign(folded, x) * (1.0 - std::sqrt(amount) * 0.5);
      }
      EXPECT_NEAR(sample, expected, 1e-3 * std::fabs(expected) + 1e-5) << "mode " << mode << " at " << x;
    }
  }
}

// A mono block hands its state to the right channel, so that a following
// stereo block gives both channels alike.
template <typename TModel>
void ExpectMonoThenStereoContinues(TModel& model, const char* what) {
  // Set here, after the caller's SetParameters, so the settings made before must survive the
  // change of scale.
  model.SetSampleScale(32767.0);
  std::vector<float> mono(300), left(300), right(300);
  for (int n = 0; n < 300; ++n) mono[size_t(n)] = float(std::sin(n * 0.07) * 8000.0);
  model.ProcessMono(mono.data(), 300);
  for (int n = 0; n < 300; ++n) left[size_t(n)] = right[size_t(n)] = float(std::cos(n * 0.05) * 6000.0);
  // Both channels get identical input and are compared exactly, so only a right state that differs
  // from the left one can make them part.
  model.ProcessStereo(left.data(), right.data(), 300);
  EXPECT_EQ(left, right) << what;
}

TEST(VAFiltersTest, MonoBlocksLeaveTheRightStateEqualToTheLeft) {
  TVA2PoleFilter twoPole;
  twoPole.SetParameters(0, 900.0, kSampleRate, 0.7, 0.3);
  ExpectMonoThenStereoContinues(twoPole, "2-pole");
  TVAVowelFilter vowel;
  vowel.SetParameters(0.4, kSampleRate, 0.7, 0.3);
  ExpectMonoThenStereoContinues(vowel, "vowel");
  TVAKorg35Filter k35;
  k35.SetParameters(1, 900.0, kSampleRate, 0.7, 0.3);
  ExpectMonoThenStereoContinues(k35, "K35");
  TVAMoogLadderFilter ladder;
  ladder.SetParameters(3, 900.0, kSampleRate, 0.7, 0.3);
  ExpectMonoThenStereoContinues(ladder, "ladder");
  TVARolandDiodeFilter diode;
  diode.SetParameters(900.0, kSampleRate, 0.7, 0.3);
  ExpectMonoThenStereoContinues(diode, "diode");
  TVAModulationFilter modulation;
  modulation.SetParameters(1, 50.0, kSampleRate, 0.7, 0.3);
  ExpectMonoThenStereoContinues(modulation, "modulation");
  TVADecimatorFilter decimator;
  decimator.SetParameters(3000.0, kSampleRate, 0.7, 0.3);
  ExpectMonoThenStereoContinues(decimator, "decimator");
  TVADistortionFilter distortion;
  distortion.SetParameters(1, 0.8, kSampleRate, 0.7, 0.3);
  ExpectMonoThenStereoContinues(distortion, "distortion");
  TVACombFilter comb;
  comb.SetParameters(40.0, kSampleRate, 0.7, 0.3);
  ExpectMonoThenStereoContinues(comb, "comb");
}

TEST(VAFiltersTest, ResponseCurvesRunTheModelsOwnCode) {
  TVAMoogLadderFilter ladder;
  ladder.SetParameters(0, 1000.0, kSampleRate, 0.0, 0.0);
  std::vector<float> response(40);
  ladder.ComputeResponse(response.data(), 40);
  // Without resonance the ladder's gain factor is 1 to the power 0.45 = 1, so the low end of the
  // curve sits at unity while the far end, well above the 1000 Hz cutoff, has almost vanished.
  EXPECT_NEAR(response.front(), 1.0f, 0.01f);
  EXPECT_LT(response.back(), 0.01f);
}

}  // namespace

}  // namespace velmora
