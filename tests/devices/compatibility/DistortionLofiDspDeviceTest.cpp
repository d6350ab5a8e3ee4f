/*
 * Checks the audio code of the distortion and LofiMat devices sample by sample. The distortion
 * tests set model parameters, drain the audio role, process a block in place and compare it with a
 * separate integer reference or, for the band-pass, with filters stepped alongside. The lofi tests
 * look at the hold period, the quantising step, the noise bounds and the counter that keeps the
 * hold grid. Values set before Build reach the device with it, while later model changes go
 * through DrainAudioRole or SetFromGui before the next block.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio_io/SampleConversion.h"
#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/DistortionDevice.h"
#include "devices/compatibility/DistortionDspDevice.h"
#include "devices/compatibility/LofiDevice.h"
#include "devices/compatibility/LofiDspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/DspTestSupport.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;

// ---- Distortion

// The distortion's integer steps, written out once more in 64 bits.
struct TDistortionReference {
  int64_t mType;
  // With type 0 this picks the gate over the clip; with type 1 the device takes it as the switch
  // for the band-pass, which Sample leaves out.
  bool mGateOrFilter;
  float mThreshold;
  float mLpOrClamp;
  // Wet and dry count in 128ths, so 128 passes a part at full level.
  int64_t mWet;
  int64_t mDry;

  // Rounds halves away from zero: the cast cuts toward zero, so 0.5 becomes 1 and -0.5 becomes -1.
  static int64_t Round(float x) { return int64_t(x + (x < 0.0f ? -0.5f : 0.5f)); }
  // The limits are symmetric, so -32768 never comes out.
  static int64_t Clamp15(int64_t v) { return std::clamp<int64_t>(v, -32767, 32767); }

  // The square is cut to a whole number before it is scaled. Threshold 5000 gives a root of 26.53,
  // a square of 703.9 and so 703 * 4 + 1 = 2813.
  int64_t Gain() const {
    const float root = mThreshold / 256.0f + 7.0f;
    return int64_t(root * root) * 4 + 1;
  }

  // One sample of a channel with no band-pass.
  int64_t Sample(float x, bool right) const {
    int64_t s = Round(x);
    if (mType == 1) {
      // The shift rounds down while the divisions below cut toward zero: -100 * 2813 >> 7 is
      // -2198, and -2198 * 13 / 128 is -223.
      const int64_t c = Clamp15((s * Gain()) >> 7);
      // The two parts are divided separately, and joining them would change results: 100 / 128 +
      // 100 / 128 is 0, but 200 / 128 is 1.
      return (s * mDry) / 128 + (c * mWet) / 128;
    }
    const int64_t threshold = Round(mThreshold);
    const int64_t clamp = Round(mLpOrClamp);
    // The dry part is scaled from the unrounded sample and rounded only afterwards, unlike type 1,
    // which scales the rounded one.
    const int64_t d = Round(x * (float(mDry) * 0.0078125f));
    if (mGateOrFilter) {
      // Both limits belong to the gated range. The sign comes from the rounded dry part and not
      // from the sample, so a dry part of 0 selects +clamp even for a negative sample.
      if (s >= -threshold && s <= threshold) s = d < 0 ? -clamp : clamp;
      return Clamp15(d + mWet * (s >> 7));
    }
    // Both flags can hold at once only with a threshold of 0 or less; then the order of the tests
    // below decides, and it differs between left and right. Samples between the limits pass
    // unchanged.
    const bool high = s >= threshold;
    const bool low = s <= -threshold;
    if (right ? low : high) {
      s = right ? -clamp : clamp;
    } else if (right ? high : low) {
      s = right ? clamp : -clamp;
    }
    // Unlike the gate, the clip has no final limit: with threshold 20000 and wet and dry at 128, a
    // sample of 19999 gives 19999 + 128 * 156 = 39967.
    return d + mWet * (s >> 7);
  }
};

class DistortionDsp : public DeviceRig::DspEffectTest<TDistortionDevice, TDistortionDspDevice> {
 protected:
  // Sets only the model's parameters; each caller runs DrainAudioRole before it processes.
  void Apply(const TDistortionReference& settings) {
    mpModel->mpType->SetValue(float(settings.mType));
    mpModel->mpGateOrFilter->SetValue(settings.mGateOrFilter ? 1.0f : 0.0f);
    mpModel->mpThreshold->SetValue(settings.mThreshold);
    mpModel->mpLpOrClamp->SetValue(settings.mLpOrClamp);
    mpModel->mpWetOut->SetValue(float(settings.mWet));
    mpModel->mpDryOut->SetValue(float(settings.mDry));
  }
};

TEST_F(DistortionDsp, DefaultsTurnOneHundredIntoTwoHundredTwentyThree) {
  TDistortionDspDevice& dsp = Build();
  EXPECT_EQ(2813, dsp.mSettings.DriveGain());
  TBlock block(1);
  block.mLeft[0] = 100.0f;
  block.mRight[0] = -100.0f;
  dsp.Process(block.Left(), block.Right(), 1);
  EXPECT_EQ(223.0f, block.mLeft[0]);
  EXPECT_EQ(-223.0f, block.mRight[0]);
  // The ends of the gain curve: 7 * 7 * 4 + 1 = 197 at threshold 0, and 135 * 135 * 4 + 1 = 72901
  // at 32768.
  for (const auto& [threshold, gain] : {std::pair{0.0f, 197}, std::pair{32768.0f, 72901}}) {
    // Written straight into the audio side's settings, so no parameter change has to be delivered
    // first.
    dsp.mSettings.mThreshold = threshold;
    EXPECT_EQ(gain, dsp.mSettings.DriveGain());
  }
}

// Both types, gate and clip, left and right, against the reference over
// random blocks far beyond full scale too: bit for bit.
TEST_F(DistortionDsp, MatchesTheIntegerStepsBitForBit) {
  // The rows of type 1 keep the flag false, since the reference has no band-pass to compare with.
  const std::vector<TDistortionReference> cases = {
      {1, false, 5000.0f, 16000.0f, 13, 0},     {1, false, 0.0f, 16000.0f, 128, 64},
      {1, false, 32768.0f, 0.0f, 100, 128},     {1, false, 40000.0f, 0.0f, 128, 128},
      {0, false, 5000.0f, 16000.0f, 13, 0},     {0, false, 0.0f, 3000.0f, 40, 7},
      {0, false, 20000.0f, -2000.0f, 128, 128}, {0, true, 5000.0f, 16000.0f, 13, 0},
      {0, true, 12000.0f, 9000.0f, 100, 50},    {0, true, 32768.0f, 32768.0f, 128, 128},
  };
  Build();
  for (const TDistortionReference& test : cases) {
    SCOPED_TRACE(std::to_string(test.mType) + " " + std::to_string(test.mGateOrFilter) + " " +
                 std::to_string(test.mThreshold) + " " + std::to_string(test.mLpOrClamp));
    Apply(test);
    DeviceRig::DrainAudioRole();
    for (float scale : {1.0f, 40.0f}) {
      TBlock block = RandomBlock(128, 3);
      // Zero, -1 and the two halves try the rounding and the negative shift, which random samples
      // would hardly hit.
      block.mLeft[5] = 0.0f;
      block.mRight[6] = -1.0f;
      block.mLeft[7] = -0.5f;
      block.mRight[8] = 0.5f;
      // Starting at 9 leaves the values placed above unscaled.
      for (size_t i = 9; i < block.mLeft.size(); ++i) {
        block.mLeft[i] *= scale;
        block.mRight[i] *= scale;
      }
      // Process overwrites its block, so the reference needs a copy of the input.
      const TBlock input = block;
      mpDsp->Process(block.Left(), block.Right(), 128);
      for (size_t i = 0; i < input.mLeft.size(); ++i) {
        ASSERT_EQ(float(test.Sample(input.mLeft[i], false)), block.mLeft[i]) << i;
        ASSERT_EQ(float(test.Sample(input.mRight[i], true)), block.mRight[i]) << i;
      }
    }
  }
}

TEST_F(DistortionDsp, ClipEdgeCases) {
  TDistortionDspDevice& dsp = Build();
  // Runs a single frame with the given settings and returns the left and right output.
  const auto one = [&](const TDistortionReference& settings, float left, float right) {
    Apply(settings);
    DeviceRig::DrainAudioRole();
    TBlock block(1);
    block.mLeft[0] = left;
    block.mRight[0] = right;
    dsp.Process(block.Left(), block.Right(), 1);
    return std::pair{block.mLeft[0], block.mRight[0]};
  };
  // Threshold 0: a zero sample is at both limits; the sides test them in
  // opposite orders.
  const int64_t cl = 9000;
  // 9000 >> 7 is 70 but -9000 >> 7 is -71, as the shift rounds down, so left gives 910 and right
  // -923.
  EXPECT_EQ(std::pair(float(13 * (cl >> 7)), float(13 * (-cl >> 7))),
            one({0, false, 0.0f, 9000.0f, 13, 0}, 0.0f, 0.0f));
  // The gate lifts everything inside the threshold to +cl without a dry part.
  EXPECT_EQ(std::pair(float(100 * (cl >> 7)), float(100 * (cl >> 7))),
            one({0, true, 500.0f, 9000.0f, 100, 0}, -400.0f, 0.0f));
  // -1 shifts to -1.
  EXPECT_EQ(std::pair(-20.0f, 0.0f), one({0, false, 30000.0f, 0.0f, 20, 0}, -1.0f, 0.0f));
  // Samples far beyond full scale saturate instead of wrapping.
  const auto huge = one({1, false, 32768.0f, 0.0f, 128, 0}, 3.0e12f, -3.0e12f);
  // The gain here is 72901, so the product is about 2.2e17, far past 32 bits. It is held to 32767,
  // and wet 128 passes that whole.
  EXPECT_EQ(32767.0f, huge.first);
  EXPECT_EQ(-32767.0f, huge.second);
}

// The band-pass indices run 97.9 Hz to 13197.9 Hz; a sine at an index's
// frequency passes at 0 dB.
TEST_F(DistortionDsp, TheBandPassPassesEachIndexFrequencyAtZeroDecibels) {
  EXPECT_NEAR(97.9f, TDistortionFilter::IndexFrequency(1), 0.05f);
  EXPECT_NEAR(13197.9f, TDistortionFilter::IndexFrequency(128), 0.1f);
  TDistortionFilter filter;
  filter.BuildTables(44100.0);
  for (int32_t index : {1, 10, 40, 64, 100, 127}) {
    SCOPED_TRACE(index);
    // Clears the state left by the index before, whose ringing would leak into this measurement.
    filter.Reset();
    const double w = double(TDistortionFilter::IndexFrequency(index)) * 2.0 * M_PI / 44100.0;
    double in = 0.0;
    double out = 0.0;
    // The first second lets the filter settle and is not measured; the powers are summed over the
    // second one.
    const int32_t settle = 44100;
    for (int32_t n = 0; n < 2 * settle; ++n) {
      const float x = float(10000.0 * std::sin(w * n));
      const float y = filter.Step(index, x);
      if (n >= settle) {
        in += double(x) * x;
        out += double(y) * y;
      }
    }
    // The sums are powers, hence 10 and not 20 times the logarithm. 0.05 dB allows about 1.2
    // percent of power.
    EXPECT_NEAR(0.0, 10.0 * std::log10(out / in), 0.05);
  }
  // LP/Clamp below 256 selects index 1; values past the table read its end.
  TDistortionSettings settings;
  // The expected indices fit the value divided by 256, cut to a whole number and held to 1..129:
  // 16000 / 256 = 62.5 gives 62, and 33280 / 256 = 130 gives 129.
  for (const auto& [value, index] :
       {std::pair{255.0f, 1}, std::pair{-40.0f, 1}, std::pair{16000.0f, 62},
        std::pair{33280.0f, 129}, std::pair{1.0e9f, 129}}) {
    settings.mLpOrClamp = value;
    EXPECT_EQ(index, settings.FilterIndex()) << value;
  }
}

// Filter on: the output adds the band-passed copy, each channel with its
// own filter state.
TEST_F(DistortionDsp, TheFilterAddsTheBandPassedCopy) {
  TDistortionDspDevice& dsp = Build();
  Apply({1, true, 9000.0f, 100.0f, 100, 30});
  DeviceRig::DrainAudioRole();
  TDistortionFilter left;
  TDistortionFilter right;
  left.BuildTables(44100.0);
  right.BuildTables(44100.0);
  // Used only for its gain, so the flag may be false here: threshold 9000 gives 1777 * 4 + 1 =
  // 7109.
  const TDistortionReference reference{1, false, 9000.0f, 100.0f, 100, 30};
  TBlock block = RandomBlock(256, 5);
  const TBlock input = block;
  dsp.Process(block.Left(), block.Right(), 256);
  for (size_t i = 0; i < input.mLeft.size(); ++i) {
    // The filters go in as pointers so that each keeps its state from frame to frame; copies would
    // start afresh every time.
    for (const auto& [x, filter, y] : {std::tuple{input.mLeft[i], &left, block.mLeft[i]},
                                       std::tuple{input.mRight[i], &right, block.mRight[i]}}) {
      const int64_t s = TDistortionReference::Round(x);
      const int64_t c = TDistortionReference::Clamp15((s * reference.Gain()) >> 7);
      // LP/Clamp 100 is below 256 and so selects index 1. The filter is fed the driven and clipped
      // sample, not the input.
      const float filtered = filter->Step(1, float(c));
      // Dividing by 256 with the filtered part doubled gives the clipped signal half the wet level
      // and its band-passed copy the full one. The sum is not clamped again.
      const int64_t expected =
          (s * 30) / 128 + (100 * (c + 2 * TDistortionReference::Round(filtered))) / 256;
      ASSERT_EQ(float(expected), y) << i;
    }
  }
}

// ---- LofiMat

class LofiDsp : public DeviceRig::DspEffectTest<TLofiDevice, TLofiDspDevice> {};

TEST(LofiGenerator, TheSharedStateDrawsAsBefore) {
  EXPECT_EQ(333813617u, NextSharedRandomState(381296920u));
}

TEST_F(LofiDsp, QualityGivesTheHoldPeriodAndBitsTheStep) {
  struct TCase {
    float mQuality;
    int32_t mRate;
    double mPeriod;
  };
  // The periods fit rate / (44100 * quality), rounded and at least 1: 96000 / 4410 = 21.8 gives
  // 22, and 48000 / 22050 = 2.18 gives 2. Zero, negative and tiny qualities end at the largest
  // 32-bit integer.
  for (const TCase& test : std::vector<TCase>{{1.0f, 44100, 1.0},
                                              {0.5f, 44100, 2.0},
                                              {0.5f, 48000, 2.0},
                                              {0.25f, 44100, 4.0},
                                              {0.1f, 96000, 22.0},
                                              {0.0f, 44100, 2147483647.0},
                                              {-1.0f, 44100, 2147483647.0},
                                              {1.0e-30f, 44100, 2147483647.0},
                                              {5.0f, 44100, 1.0}}) {
    EXPECT_EQ(test.mPeriod, LofiHoldPeriod(test.mQuality, test.mRate))
        << test.mQuality << " " << test.mRate;
  }
  TLofiDspDevice& dsp = Build();
  // The step is 2 to the power of 16 minus the bits, so 8 bits give 256.
  for (const auto& [bits, step] :
       {std::pair{16.0f, 1.0f}, std::pair{8.0f, 256.0f}, std::pair{0.0f, 65536.0f}}) {
    SetFromGui(*mpModel->mpBitCrunsh, bits);
    EXPECT_EQ(step, dsp.mQuantum) << bits;
  }
  mEngine.SetSampleRate(48000);
  SetFromGui(*mpModel->mpQuality, 0.1f);
  EXPECT_EQ(11.0, dsp.mPeriod);
  // A new sample rate alone must renew the period: quality 0.1 held 11 frames at 48000 Hz and
  // holds 10 at 44100.
  mEngine.SetSampleRate(44100);
  EXPECT_EQ(10.0, dsp.mPeriod);
}

// After a transport start, with quality 0.25, 16 bits and no noise, the
// output is the rounded input of every fourth frame held four frames.
TEST_F(LofiDsp, AfterAStartTheInputIsHeldOnTheGrid) {
  mpModel->mpQuality->SetValue(0.25f);
  mpModel->mpBitCrunsh->SetValue(16.0f);
  TLofiDspDevice& dsp = Build();
  mEngine.StartPlaying();
  TBlock block(64);
  for (size_t i = 0; i < 64; ++i) {
    block.mLeft[i] = float(i) * 10.3f - 200.0f;
    block.mRight[i] = -float(i) * 7.7f;
  }
  const TBlock input = block;
  mChain.Run(block);
  for (size_t i = 0; i < 64; ++i) {
    // The first frame of the group of four: frame 7 shows the input of frame 4.
    const size_t held = i - i % 4;
    EXPECT_EQ(std::round(input.mLeft[held]), block.mLeft[i]) << i;
    EXPECT_EQ(std::round(input.mRight[held]), block.mRight[i]) << i;
  }
  // The counter is the last frame's place in its group, here 63 % 4 = 3.
  EXPECT_EQ(3.0, dsp.mCounter);
}

TEST_F(LofiDsp, QuantisesToTheStepAndFreezesAtQualityZero) {
  mpModel->mpBitCrunsh->SetValue(8.0f);
  mpModel->mpQuality->SetValue(1.0f);
  mpModel->mpDryOut->SetValue(50.0f);
  TLofiDspDevice& dsp = Build();
  TBlock block = RandomBlock(32, 8);
  const TBlock input = block;
  dsp.Process(block.Left(), block.Right(), 32);
  for (size_t i = 0; i < 32; ++i) {
    // At quality 1 each frame is a new hold. An input of 300 rounds to one step, 256, and the dry
    // half adds the unrounded 150, which makes 406.
    const float wet = std::round(input.mLeft[i] / 256.0f) * 256.0f;
    EXPECT_EQ(wet + 0.5f * input.mLeft[i], block.mLeft[i]) << i;
  }
  // Quality 0: the held values stay whatever comes in.
  SetFromGui(*mpModel->mpQuality, 0.0f);
  // Without this the changing input would still show through the dry part.
  SetFromGui(*mpModel->mpDryOut, 0.0f);
  const float held = dsp.mHeldLeft;
  TBlock later = RandomBlock(512, 9);
  dsp.Process(later.Left(), later.Right(), 512);
  EXPECT_EQ(held, dsp.mHeldLeft);
  for (float value : later.mLeft) ASSERT_EQ(std::round(held / 256.0f) * 256.0f, value);
}

// Noise 100 scales each held value by 1 +- 0.61.
TEST_F(LofiDsp, NoiseScalesEachHoldWithinItsBounds) {
  mpModel->mpBitCrunsh->SetValue(16.0f);
  mpModel->mpQuality->SetValue(1.0f);
  mpModel->mpNoise->SetValue(100.0f);
  TLofiDspDevice& dsp = Build();
  TBlock block(4096);
  std::fill(block.mLeft.begin(), block.mLeft.end(), 10000.0f);
  std::fill(block.mRight.begin(), block.mRight.end(), -10000.0f);
  dsp.Process(block.Left(), block.Right(), 4096);
  const auto [low, high] = std::minmax_element(block.mLeft.begin(), block.mLeft.end());
  // 10000 * 0.39 is 3900 and 10000 * 1.61 is 16100; the bounds leave 5 more on either side.
  EXPECT_GE(*low, 3895.0f);
  EXPECT_LE(*high, 16105.0f);
  // The draws must also come near both ends, so noise that is too weak fails as well.
  EXPECT_LT(*low, 4500.0f);
  EXPECT_GT(*high, 15500.0f);
  for (float value : block.mRight) ASSERT_TRUE(value <= -3895.0f && value >= -16105.0f);
}

// Bypassed or asleep, the grid moves on and the held values clear.
TEST_F(LofiDsp, BypassedAndIdleFramesMoveTheGridOn) {
  mpModel->mpQuality->SetValue(0.25f);
  TLofiDspDevice& dsp = Build();
  mEngine.StartPlaying();
  TBlock block(6, 1000.0f);
  mChain.Run(block);
  // Six frames from the start end on place 5 % 4 = 1.
  EXPECT_EQ(1.0, dsp.mCounter);
  // The check for a cleared value further down would prove nothing if it were 0 already.
  ASSERT_NE(0.0f, dsp.mHeldLeft);
  mpModel->SetIsActive(false);
  DeviceRig::DrainAudioRole();
  TBlock bypassed(5, 1000.0f);
  mChain.Run(bypassed);
  EXPECT_EQ(1000.0f, bypassed.mLeft[0]);
  // Eleven frames have passed by now, and 10 % 4 is 2.
  EXPECT_EQ(2.0, dsp.mCounter);
  EXPECT_EQ(0.0f, dsp.mHeldLeft);
  // Switched on again so that the next run tries the idle case and not the bypass.
  mpModel->SetIsActive(true);
  DeviceRig::DrainAudioRole();
  TBlock silent(3);
  mChain.Run(silent, false);
  // Fourteen frames in all, and 13 % 4 is 1.
  EXPECT_EQ(1.0, dsp.mCounter);
  EXPECT_TRUE(dsp.WantsIdleProcessing());
  EXPECT_TRUE(dsp.WantsBypassedProcessing());
}

}  // namespace

}  // namespace velmora
