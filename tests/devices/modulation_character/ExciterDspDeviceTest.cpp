/*
 * Runs the Exciter's audio side and compares it with values worked out independently: the
 * harmonics of the bands' shapers, the sum of the split bands, parameter scaling, crossover glides
 * and real-time behaviour. Most tests set the model, call Build() to put the device in the chain,
 * then send sines through Run and measure the settled tail by frequency bin. Changes made after
 * Build() go through SetFromGui so that they reach the running device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "CharacterTestSupport.h"
#include "devices/modulation_character/ExciterDevice.h"
#include "devices/modulation_character/ExciterDspDevice.h"

namespace velmora {

namespace {

using namespace CharacterTest;
using DeviceRig::SetFromGui;
using DeviceRig::TBlock;

class ExciterDspDevice : public DeviceRig::DspEffectTest<TExciterDevice, TExciterDspDevice> {
 protected:
  // The device keeps its filters and ramps between calls, so a second Run continues where the
  // first ended; a test that needs a fresh start calls Reset() first.
  std::vector<float> Run(const std::vector<float>& signal) {
    return RunThrough(mChain, mEngine.BlockSize(), signal);
  }
};

// A full-scale cosine through a band's shaper: the odd harmonics of the
// normalised weights, signs alternating, no even ones.
TEST_F(ExciterDspDevice, BandShaperGivesAlternatingOddHarmonics) {
  TExciterDspDevice& device = Build();
  for (int32_t band = 0; band < 3; ++band) {
    // A copy, so the test signal leaves the state of the device's own shaper alone.
    THarmonicShaper shaper = device.Band(band).mShaper;
    const double* p = shaper.Coefficients();
    double atOne = 0.0;
    for (int32_t k = 0; k < THarmonicShaper::kCoefficientCount; ++k) atOne += p[k];
    // The sum of the coefficients is the curve's value at input 1, where the cosine peaks and its
    // harmonics add with their signs: 0.5595 - 0.1865 + 0.1119 - 0.0799 + 0.0622 is about 0.467.
    EXPECT_NEAR(0.4671, atOne, 1e-4);
    const int32_t period = 512;
    std::vector<float> left(size_t(period) * 64);
    for (size_t i = 0; i < left.size(); ++i) {
      left[i] = float(std::cos(2.0 * std::numbers::pi * double(i) / period));
    }
    std::vector<float> right = left;
    shaper.ProcessStereo(left.data(), right.data(), left.data(), right.data(),
                         int32_t(left.size()));
    const std::vector<float> tail = Tail(left, period);
    // The weights are 1, 1/3, 1/5, 1/7 and 1/9, scaled so that their magnitudes add up to 1: the
    // sum is 1.7873, and 1 / 1.7873 = 0.5595.
    const double expected[] = {0.5595, 0.0, -0.1865, 0.0, 0.1119, 0.0, -0.0799, 0.0, 0.0622, 0.0};
    for (int32_t k = 1; k <= 10; ++k) {
      // Projecting onto a cosine, rather than taking a magnitude, keeps the sign of each harmonic.
      double cosine = 0.0;
      for (int32_t i = 0; i < period; ++i) {
        cosine += double(tail[size_t(i)]) * std::cos(2.0 * std::numbers::pi * k * i / period);
      }
      EXPECT_NEAR(expected[k - 1], 2.0 * cosine / period, 1e-3) << band << " " << k;
    }
  }
}

// The two splits in series at a frequency, each a prewarped bilinear
// critically damped pair: low + (mid + high) = LP1 - (LP2 - HP2) HP1.
double RecombinationDb(double frequency, double low, double high, double rate) {
  // Scaled so that the split itself lands on j, where the low and high pass both have magnitude
  // 1/2.
  auto s = [&](double split) {
    return std::complex<double>(0.0, std::tan(std::numbers::pi * frequency / rate) /
                                         std::tan(std::numbers::pi * split / rate));
  };
  auto lowPass = [](std::complex<double> x) { return 1.0 / ((1.0 + x) * (1.0 + x)); };
  auto highPass = [](std::complex<double> x) { return x * x / ((1.0 + x) * (1.0 + x)); };
  // LP2 - HP2 reduces to (1 - x) / (1 + x), which has magnitude 1 and only turns the phase. What
  // ripple remains comes from that turn where the low split's two sides overlap.
  const std::complex<double> sum =
      lowPass(s(low)) - (lowPass(s(high)) - highPass(s(high))) * highPass(s(low));
  return 20.0 * std::log10(std::abs(sum));
}

// With no amount the bands give back the Linkwitz-Riley recombination of
// the two splits in series: within 0.1 dB of flat, where the splits'
// phases meet between them.
TEST_F(ExciterDspDevice, NoAmountGivesTheRecombinationSplitAtTheDefaults) {
  // The amounts default to 1.0, so they have to be cleared to leave the plain band sum.
  for (int32_t band = 0; band < 3; ++band) {
    for (int32_t signal = 0; signal < 3; ++signal) mpModel->mpAmounts[band][signal]->SetValue(0.0f);
  }
  TExciterDspDevice& device = Build();
  // The audio side maps a position p to 10 + 22030 * (100^p - 1) / 99, so the default shown as
  // 0.40 kHz splits at about 409.6 Hz.
  EXPECT_NEAR(410.0, device.LowSplitter().SplitFrequency(), 2.0);
  EXPECT_NEAR(6005.0, device.HighSplitter().SplitFrequency(), 2.0);
  // Whole bins of the 1024-frame tail leak nothing into each other. Bin 9, about 388 Hz, and bin
  // 120, about 5168 Hz, lie close to the two splits.
  for (const int32_t bin : {2, 9, 40, 120, 300, 600}) {
    mpDsp->Reset();
    const std::vector<float> out = Tail(Run(Sine(16384, bin / 1024.0, 8000.0f)), 1024);
    const double frequency = bin * 44100.0 / 1024.0;
    const double expected = RecombinationDb(frequency, device.LowSplitter().SplitFrequency(),
                                            device.HighSplitter().SplitFrequency(), 44100.0);
    EXPECT_NEAR(0.0, expected, 0.1) << frequency << " Hz";
    EXPECT_NEAR(expected, 20.0 * std::log10(BinAmplitude(out, bin) / 8000.0), 0.002)
        << frequency << " Hz";
  }
}

// Rounded halves away from zero: 0.5 is "Mid/Side", 0.49 "Stereo".
TEST_F(ExciterDspDevice, ModeRoundsAndAmountIsScaled) {
  TExciterDspDevice& device = Build();
  SetFromGui(*mpModel->mpBandModes[1], 0.5f);
  SetFromGui(*mpModel->mpBandModes[2], 0.49f);
  EXPECT_EQ(1, device.Band(1).mMode);
  EXPECT_EQ(0, device.Band(2).mMode);
  SetFromGui(*mpModel->mpAmounts[0][1], 0.5f);
  EXPECT_FLOAT_EQ(0.2f, device.Band(0).mAmount[1]);
  // The high band's factor is therefore 0.35.
  EXPECT_FLOAT_EQ(0.25f, device.Band(2).mBandFactor / 1.4f);
}

// A moved crossover glides frame by frame to its new split; where its
// ramp jumps (waking, playback start) the split jumps with it.
TEST_F(ExciterDspDevice, CrossoverGlidesToItsTargetAndFollowsJumps) {
  TExciterDspDevice& device = Build();
  SetFromGui(*mpModel->mpHighFrequency, 0.5f);
  const std::vector<float> tone = Sine(256, 0.01, 1000.0f);
  // The device has not run yet, so this first block wakes it and the split is at its target at
  // once, about 2013 Hz.
  Run(tone);
  EXPECT_NEAR(10.0 + 22030.0 * 9.0 / 99.0, device.HighSplitter().SplitFrequency(), 2.0);
  SetFromGui(*mpModel->mpHighFrequency, 1.0f);
  mEngine.StartPlaying();
  EXPECT_NEAR(22040.0, device.HighSplitter().SplitFrequency(), 2.0);

  SetFromGui(*mpModel->mpLowFrequency, 0.5f);
  // Setting the parameter alone moves nothing; the split only glides while blocks are processed.
  EXPECT_NEAR(410.0, device.LowSplitter().SplitFrequency(), 2.0);
  Run(tone);
  const double halfWay = device.LowSplitter().SplitFrequency();
  EXPECT_GT(halfWay, 500.0);
  EXPECT_LT(halfWay, 1900.0);
  // Another 4096 frames let the glide settle to within 2 Hz.
  for (int i = 0; i < 16; ++i) Run(tone);
  EXPECT_NEAR(10.0 + 22030.0 * 9.0 / 99.0, device.LowSplitter().SplitFrequency(), 2.0);
}

// Full amount and sharpness excite a sine with odd harmonics.
TEST_F(ExciterDspDevice, ExcitedBandsAddOddHarmonics) {
  // Index 0 is the stereo signal, the one used in the default "Stereo" mode; the amounts are
  // already full by default.
  for (int32_t band = 0; band < 3; ++band) mpModel->mpSharpness[band][0]->SetValue(1.0f);
  Build();
  const std::vector<float> out = Tail(Run(Sine(16384, 8.0 / 1024.0, 16000.0f)), 1024);
  // The sine sits in bin 8, so bin 24 is its third harmonic and bin 16 its second.
  EXPECT_GT(BinAmplitude(out, 24), 100.0);
  EXPECT_LT(BinAmplitude(out, 16), 5.0);
}

TEST_F(ExciterDspDevice, MovingParametersStayRealtime) {
  Build();
  const TBlock input = DspTest::RandomBlock(256, 9);
  TBlock block = input;
  // Each round excites the input afresh.
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        mpModel->mpLowFrequency->SetValue(float(round % 5) / 4.0f);
        mpModel->mpHighFrequency->SetValue(float(round % 3) / 2.0f);
        mpModel->mpBandModes[round % 3]->SetValue(float(round % 2));
        mpModel->mpSharpness[round % 3][round % 2]->SetValue(float(round % 4) / 3.0f);
        mpModel->mpAmounts[round % 3][round % 3]->SetValue(float(round % 6) / 5.0f);
      },
      [&](int round) {
        std::copy(input.mLeft.begin(), input.mLeft.end(), block.mLeft.begin());
        std::copy(input.mRight.begin(), input.mRight.end(), block.mRight.begin());
        // Every eleventh round has no input, so the device also goes through stopping and waking.
        // Round 199 does have input, so the block checked below was processed.
        mChain.Run(block, round % 11 != 0);
      }));
  ExpectFinite(block);
}

}  // namespace

}  // namespace velmora
