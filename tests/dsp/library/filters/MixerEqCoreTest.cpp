/*
 * Checks the three-section mixer equaliser: high shelf, low shelf and mid peak, each with its own
 * gain. The main test measures sine gains through ProcessMono and compares them with transfer
 * functions built here from the section formulas. The others use the core's accessors to look at
 * ramps, coefficients and filter memory. Most set the ramps at rest first, because gliding
 * controls would change the response during a measurement; the crossing test makes the high gain
 * glide on purpose.
 */
#include "dsp/library/filters/MixerEqCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "dsp/library/DspTestSupport.h"

namespace velmora {

namespace {

using DspTest::kPi;
using TComplex = std::complex<double>;

// A core whose ramps rest at the given settings.
void SetAtOnce(TMixerEqCore& core, float high, float mid, float low, float frequency = 0.25f,
               float q = 0.5f) {
  core.SetHighGain(high);
  core.SetMidGain(mid);
  core.SetLowGain(low);
  // The frequency and Q ramps are placed even when the mid gain is 0, since in a new core they are
  // still gliding.
  core.SetMidFrequency(frequency);
  core.SetMidQ(q);
}

TEST(MixerEqCore, AllGainsZeroAtRestLeavesTheBuffers) {
  TMixerEqCore core;
  SetAtOnce(core, 0.0f, 0.0f, 0.0f);
  std::mt19937 random(21);
  std::vector<float> left = DspTest::Noise(512, random(), 20000.0f);
  std::vector<float> right = DspTest::Noise(512, random(), 20000.0f);
  const std::vector<float> leftIn = left, rightIn = right;
  core.ProcessStereo(left.data(), right.data(), 512);
  core.ProcessMono(left.data(), 512);
  // Bit equality, not closeness: at rest with zero gains the samples must not even be rounded.
  EXPECT_TRUE(DspTest::SameBits(leftIn, left));
  EXPECT_TRUE(DspTest::SameBits(rightIn, right));

  // A flat core's response is 1.0 everywhere, even while its mid
  // frequency and Q still glide from construction.
  TMixerEqCore fresh;
  std::vector<float> response(128, 0.0f);
  fresh.ComputeResponse(response.data(), 128);
  for (float magnitude : response) EXPECT_NEAR(1.0f, magnitude, 1e-5f);
}

TEST(MixerEqCore, FullBoostAndCutOfTheShelves) {
  TMixerEqCore core;
  SetAtOnce(core, 18.0f, 0.0f, 0.0f);
  // The boost is the amplitude less one: 10^(18 / 20) - 1 = 6.943. The mix is 18 / 18 = 1, so
  // nothing of the dry signal is blended in.
  EXPECT_NEAR(6.943, core.HighShelf(0).mBoost, 5e-4);
  EXPECT_EQ(1.0, core.HighShelf(0).mMix);
  // A high shelf leaves a constant as it is, even at full boost. The opposite signs would show up
  // a mix-up of the channels.
  std::vector<float> dc(4000, 10000.0f), right(4000, -10000.0f);
  core.ProcessStereo(dc.data(), right.data(), 4000);
  EXPECT_NEAR(10000.0f, dc.back(), 0.01f);
  EXPECT_NEAR(-10000.0f, right.back(), 0.01f);

  // "Low Gain" at -18 dB: the high-pass round 452 Hz replaces the signal.
  TMixerEqCore cut;
  SetAtOnce(cut, 0.0f, 0.0f, -18.0f);
  EXPECT_EQ(1.0, cut.LowShelf(0).mMix);
  EXPECT_NEAR(2.0 * kPi * 452.0 / 44100.0, cut.LowShelf(0).mC, 2e-4);
  std::vector<float> constant(20000, 10000.0f);
  cut.ProcessMono(constant.data(), 20000);
  // The high-pass has no gain at zero frequency, so the constant dies away.
  EXPECT_NEAR(0.0f, constant.back(), 0.5f);
}

// Each section's difference equation as a transfer function, in double,
// from the section's formulas at its settings.
TComplex SectionResponse(int section, double g, double p, double qParameter, double rate,
                         double f) {
  const TComplex z1 = std::polar(1.0, -2.0 * kPi * f / rate);
  const TComplex z2 = z1 * z1;
  // Every section blends the dry signal with its filtered one by this share: 9 dB gives 0.5, and
  // 18 dB gives the filtered signal alone.
  const double m = std::fabs(g) / 18.0;
  const auto amplitude = [](double db) { return double(float(std::pow(10.0, db / 20.0))); };
  // This is y[n] = y[n-1] + c * (x[n-1] - y[n-1]). The input enters one sample late, hence the z1
  // on top; at zero frequency the gain is 1.
  const auto onePole = [&](double c) { return c * z1 / (1.0 - (1.0 - c) * z1); };
  if (section == 0) {  // high shelf
    if (g > 0) {
      // The part above the one-pole low-pass, 1 - s, is boosted, so low frequencies keep a gain of
      // 1.
      const TComplex s = onePole(2.0 * kPi * 10500.0 / rate);
      return (1.0 - m) + m * (1.0 + (amplitude(g) - 1.0) * (1.0 - s));
    }
    // The cut is a low-pass whose corner falls with the gain: about 22050 Hz near 0 dB, 5730 Hz at
    // -12 dB and 3000 Hz at -18 dB.
    const double fc = (amplitude(g) - 0.1259) * 21793.8 + 3000.0;
    const double t = std::tan(kPi * fc / rate);
    // Two equal poles. At zero frequency the denominator adds up to 4 t^2, as does the numerator
    // t^2 * (1 + z1)^2, so the gain there is 1.
    const TComplex w =
        1.0 / (t * t + 2.0 * t + 1.0 + 2.0 * (t * t - 1.0) * z1 + (t * t - 2.0 * t + 1.0) * z2);
    return (1.0 - m) + m * t * t * (1.0 + 2.0 * z1 + z2) * w;
  }
  if (section == 1) {  // low shelf
    if (g > 0)
      return (1.0 - m) + m * (1.0 + (amplitude(g) - 1.0) * onePole(2.0 * kPi * 70.0 / rate));
    // The high-pass corner rises as the gain falls: about 10 Hz near 0 dB, 290 Hz at -7 dB and 452
    // Hz at -18 dB.
    const double c = 2.0 * kPi * (452.0 - (amplitude(g) - 0.1258) * 505.0) / rate;
    // Infinite at zero frequency, so f must not be 0; the lowest bin used is 3.
    const TComplex integrate = 1.0 / (1.0 - z1);
    const TComplex h = 1.0 / (1.0 + 2.0 * c * z1 * integrate + c * c * z1 * integrate * integrate);
    return (1.0 - m) + m * h;
  }
  const double fHz = 400.0 + 3000.0 * p * p;
  if (g > 0) {
    const double t = std::tan(kPi * fHz / rate);
    // A higher Q parameter makes d smaller and the band narrower. The band-pass d * (1 - z2) * w
    // is exactly 1 at fHz, so before the blend the peak there is 1 + amplitude(g).
    const double d = 2.0 * (1.0 - 0.66 * qParameter) * t;
    const TComplex w = 1.0 / (t * t + 1.0 + d + 2.0 * (t * t - 1.0) * z1 + (t * t + 1.0 - d) * z2);
    return (1.0 - m) + m * (1.0 + amplitude(g) * d * (1.0 - z2) * w);
  }
  const double wc = 2.0 * kPi * fHz / rate;
  // The two corners spread round the centre as Q falls: both lie on wc for a parameter of 1, and
  // at wc / 4 and 4 wc for 0.
  const TComplex low = onePole((0.75 * qParameter + 0.25) * wc);
  const TComplex high = onePole((3.0 * (1.0 - qParameter) + 1.0) * wc);
  const double k = (amplitude(-g) - 1.0) * 1.1428;
  // Half for the sum of the two paths, and twice the decibels because each path is squared.
  const double gain = 0.5 * amplitude(2.0 * g);
  return (1.0 - m) + m * gain *
                         ((1.0 + k * low) * (1.0 + k * low) +
                          (1.0 + k * (1.0 - high)) * (1.0 + k * (1.0 - high)));
}

TEST(MixerEqCore, EachSectionFollowsItsDifferenceEquation) {
  struct TCase {
    int mSection;
    float mGain;
    float mFrequency;
    float mQ;
    float mRate;
  };
  const TCase cases[] = {{0, 9.0f, 0.25f, 0.5f, 44100.0f},  {0, -12.0f, 0.25f, 0.5f, 48000.0f},
                         {1, 6.0f, 0.25f, 0.5f, 44100.0f},  {1, -7.0f, 0.25f, 0.5f, 96000.0f},
                         {2, 10.0f, 0.6f, 0.3f, 44100.0f},  {2, 4.0f, 0.1f, 0.9f, 48000.0f},
                         {2, -10.0f, 0.6f, 0.3f, 44100.0f}, {2, -15.0f, 1.0f, 0.8f, 44100.0f}};
  for (const TCase& test : cases) {
    TMixerEqCore core;
    core.SetSampleRate(test.mRate);
    // Only the section under test gets a gain; the other two stay at 0 dB and add nothing to the
    // measured response.
    SetAtOnce(core, test.mSection == 0 ? test.mGain : 0.0f, test.mSection == 2 ? test.mGain : 0.0f,
              test.mSection == 1 ? test.mGain : 0.0f, test.mFrequency, test.mQ);
    constexpr int32_t kMeasure = 16384;
    // Whole bins give whole periods in the measured stretch, from about 8 Hz to 16150 Hz at 44.1
    // kHz.
    for (int bin : {3, 40, 150, 400, 1200, 3000, 6000}) {
      const double f = bin * double(test.mRate) / kMeasure;
      // Clears the memory of the previous sine; the settings are made once per case and have to
      // survive this.
      core.Reset();
      const double gain = DspTest::SineGain(
          [&](float* buffer, int32_t frames) {
            for (int32_t i = 0; i < frames; ++i) buffer[i] *= 1000.0f;
            core.ProcessMono(buffer, frames);
            for (int32_t i = 0; i < frames; ++i) buffer[i] /= 1000.0f;
          },
          f, test.mRate, 12000, kMeasure);
      const double expected = std::abs(
          SectionResponse(test.mSection, test.mGain, test.mFrequency, test.mQ, test.mRate, f));
      // The tolerance is relative above a gain of 1 and absolute below it, so strong cuts are not
      // held to a tiny fraction of themselves.
      EXPECT_NEAR(expected, gain, 2e-3 * std::max(1.0, expected))
          << "section " << test.mSection << " gain " << test.mGain << " at " << f << " Hz";
    }
  }
}

TEST(MixerEqCore, AGlideThroughZeroClearsTheStateOnceWhereTheGainCrosses) {
  TMixerEqCore core;
  SetAtOnce(core, 6.0f, 0.0f, 0.0f);
  std::vector<float> warm(1000, 5000.0f), right(1000, 5000.0f);
  core.ProcessStereo(warm.data(), right.data(), 1000);
  // Without memory in the boost filter, the clearing looked for below would prove nothing.
  ASSERT_NE(0.0, core.HighShelf(0).mS);
  core.SetHighGainTarget(-6.0f);
  // Sample by sample: the boost state stays until the gain turns
  // negative; at that sample the cut starts from a cleared state.
  int clears = 0;
  float previousGain = core.HighShelf(0).mGainRamp.mCurrent;
  // Blocks of one sample let the test see the ramp and the filter memory at the very sample where
  // the gain crosses zero.
  for (int i = 0; i < 20000; ++i) {
    float l = 5000.0f, r = 5000.0f;
    const double boostState = core.HighShelf(0).mS;
    core.ProcessStereo(&l, &r, 1);
    const float gain = core.HighShelf(0).mGainRamp.mCurrent;
    if (previousGain > 0.0f && gain <= 0.0f) {
      ++clears;
      // If the ramp lands on exactly 0 there is no cut step yet, so its memory is checked only for
      // a negative gain.
      if (gain < 0.0f) {
        // One cut step from zero memory: w = x / (t + 1)^2.
        const double t = core.HighShelf(0).mT;
        EXPECT_NEAR(5000.0 / 1e0 / ((t + 1.0) * (t + 1.0)), core.HighShelf(0).mW1, 1e-6);
      }
    } else if (gain > 0.0f) {
      // The memory was read before the call, so this covers what the previous samples left behind
      // while the gain stayed positive.
      EXPECT_NE(0.0, boostState);
    }
    previousGain = gain;
  }
  EXPECT_EQ(1, clears);
  EXPECT_NEAR(-6.0f, core.HighShelf(0).mGainRamp.mCurrent, 1e-3f);
}

TEST(MixerEqCore, RatesAndMidFrequencies) {
  TMixerEqCore core;
  core.SetSampleRate(22050.0f);
  // A request for 22050 Hz leaves core and sections at 44100 Hz. The index varies between the
  // checks so that sections of both channels are covered.
  EXPECT_EQ(44100.0f, core.SampleRate());
  EXPECT_EQ(44100.0f, core.HighShelf(1).mSampleRate);
  EXPECT_EQ(44100.0, core.Peak(1).mSampleRate);
  core.SetSampleRate(96000.0f);
  EXPECT_EQ(96000.0f, core.LowShelf(0).mSampleRate);
  struct TCase {
    float mParameter;
    double mHz;
  };
  // The parameter acts by its square: 400 + 3000 * 0.6^2 = 1480 Hz.
  for (const TCase& test : {TCase{0.0f, 400.0}, TCase{0.6f, 1480.0}, TCase{1.0f, 3400.0}}) {
    core.SetMidFrequency(test.mParameter);
    EXPECT_NEAR(test.mHz, core.Peak(0).mF, 1e-3) << test.mParameter;
    EXPECT_NEAR(test.mHz, core.Peak(1).mF, 1e-3) << test.mParameter;
  }
  // The ramps of one control come in pairs.
  EXPECT_EQ(&core.Peak(1).mQRamp, core.PeakQPair().mpRight);
  EXPECT_EQ(&core.HighShelf(0).mGainRamp, core.HighShelfPair().mpLeft);
}

}  // namespace

}  // namespace velmora
