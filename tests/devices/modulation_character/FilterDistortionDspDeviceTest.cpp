#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "CharacterTestSupport.h"
#include "devices/modulation_character/FilterDistortionDevice.h"
#include "devices/modulation_character/FilterDistortionDspDevice.h"

namespace velmora {

namespace {

using namespace CharacterTest;
using DeviceRig::SetFromGui;
using DeviceRig::TBlock;

class FilterDistortionDspDevice
    : public DeviceRig::DspEffectTest<TFilterDistortionDevice, TFilterDistortionDspDevice> {
 protected:
  std::vector<float> Run(const std::vector<float>& signal) {
    return RunThrough(mChain, mEngine.BlockSize(), signal);
  }
};

// Even at no distortion the curve rectifies: the fundamental gives way to
// its octave, and the blocker takes the offset out.
TEST_F(FilterDistortionDspDevice, RectifiesASineIntoItsOctaveWithoutDc) {
  Build();
  const std::vector<float> out = Tail(Run(Sine(16384, 16.0 / 1024.0, 10000.0f)), 1024);
  EXPECT_EQ(32, StrongestBin(out));
  EXPECT_LT(BinAmplitude(out, 16), 0.01 * BinAmplitude(out, 32));
  EXPECT_NEAR(0.0, Mean(out), 1.0);
}

TEST_F(FilterDistortionDspDevice, HighPassOfAConstantSettlesToSilence) {
  mpModel->mpFilterType->SetValue(1.0f);
  mpModel->mpResonance->SetValue(0.5f);
  Build();
  const std::vector<float> out = Run(std::vector<float>(4096, 12000.0f));
  EXPECT_GT(std::fabs(out[0]), 1000.0f);
  for (size_t i = 3000; i < out.size(); ++i) ASSERT_NEAR(0.0f, out[i], 0.5f) << i;
}

// "Instant" steps 1/64 per sample: after 64 samples (63/64)^64 of the way
// is left, about 1/e; at 8x the glide is eight times faster per frame.
TEST_F(FilterDistortionDspDevice, InstantGlidesWithSixtyFourSampleTimeConstant) {
  TFilterDistortionDspDevice& device = Build();
  SetFromGui(*mpModel->mpCutoff, 0.0f);
  EXPECT_FLOAT_EQ(1.0f, device.mCutoff.mCurrent);
  EXPECT_TRUE(device.WantsIdleProcessing());
  Run(std::vector<float>(64, 100.0f));
  EXPECT_NEAR(std::pow(63.0 / 64.0, 64.0), device.mCutoff.mCurrent, 1e-4);

  SetFromGui(mpModel->mOversample, true);
  SetFromGui(*mpModel->mpCutoff, 1.0f);
  const float start = device.mCutoff.mCurrent;
  Run(std::vector<float>(8, 100.0f));
  EXPECT_NEAR(1.0 - (1.0 - start) * std::pow(63.0 / 64.0, 64.0), device.mCutoff.mCurrent, 1e-4);

  // Without input the glide finishes idle, then the device asks no more.
  SetFromGui(*mpModel->mpInertia, 1.0f / 16384.0f);
  SetFromGui(*mpModel->mpDrive, 1.0f);
  for (int i = 0; i < 2000 && device.WantsIdleProcessing(); ++i) {
    TBlock block(256);
    mChain.Run(block, false);
  }
  EXPECT_FALSE(device.WantsIdleProcessing());
  // Settled where one more step no longer moves it.
  EXPECT_NEAR(1.0f, device.mDrive.mCurrent, 1e-3f);
}

// The blocker's pole follows the processing rate up to 441 kHz, then is
// held below 1.
TEST_F(FilterDistortionDspDevice, DcPoleFollowsTheRateAndStaysBelowOne) {
  TFilterDistortionDspDevice& device = Build();
  struct TCase {
    int32_t mRate;
    bool mOversample;
    double mPole;
  };
  const TCase cases[] = {
      {44100, false, 0.991},
      {48000, true, 0.99 + 0.001 * 384000.0 / 44100.0},
      {55125, true, 1.0 - 2.0 * std::numbers::pi / 441000.0},
      {96000, true, 1.0 - 2.0 * std::numbers::pi / 768000.0},
  };
  for (const TCase& test : cases) {
    mEngine.SetSampleRate(test.mRate);
    SetFromGui(mpModel->mOversample, test.mOversample);
    EXPECT_DOUBLE_EQ(test.mPole, device.DcPole()) << test.mRate;
  }
}

TEST_F(FilterDistortionDspDevice, MovingParametersAndOversamplingStayRealtime) {
  Build();
  TBlock block = DspTest::RandomBlock(256, 5);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        mpModel->mpFilterType->SetValue(float(round % 2));
        mpModel->mpDrive->SetValue(float(round % 7) / 6.0f);
        mpModel->mpCutoff->SetValue(float(round % 5) / 4.0f);
        mpModel->mpResonance->SetValue(float(round % 3) / 2.0f);
        mpModel->mpInertia->SetValue(round % 4 == 0 ? 1.0f / 16384.0f : 1.0f / 64.0f);
        mpModel->mOversample = round % 9 < 4;
      },
      [&](int round) { mChain.Run(block, round % 11 != 0); }));
  ExpectFinite(block);
}

}  // namespace

}  // namespace velmora
