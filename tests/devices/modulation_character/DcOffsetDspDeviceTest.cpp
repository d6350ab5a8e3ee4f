#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "devices/modulation_character/DcOffsetDevice.h"
#include "devices/modulation_character/DcOffsetDspDevice.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/support/DspDeviceRig.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;

using DcOffsetDspDevice = DeviceRig::DspEffectTest<TDcOffsetDevice, TDcOffsetDspDevice>;

// The DC Offset device followed by a Gainer in one chain.
class DcOffsetThenGainer : public DcOffsetDspDevice {
 protected:
  TDcOffsetDspDevice& BuildBoth() {
    TDcOffsetDspDevice& offset = Build();
    mChain.Add(mpGainer.Get());
    return offset;
  }

  TPtr<TGainerDevice> mpGainerModel{new TGainerDevice()};
  TPtr<TGainerDspDevice> mpGainer{new TGainerDspDevice(mpGainerModel.Get())};
};

// Full scale is added as it is, on both sides; the glide to a new offset
// moves 1/256 of the way per frame.
TEST_F(DcOffsetDspDevice, AddsTheOffsetAndGlidesToANewOne) {
  mpModel->mpDCOffset->SetValue(32768.0f);
  TDcOffsetDspDevice& dsp = Build();
  TBlock block = RandomBlock(256, 5);
  const TBlock input = block;
  mChain.Run(block);
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_EQ(block.mLeft[i], input.mLeft[i] + 32768.0f);
    ASSERT_EQ(block.mRight[i], input.mRight[i] + 32768.0f);
  }

  SetFromGui(*mpModel->mpDCOffset, -1000.0f);
  TBlock zeros(64, 0.0f);
  mChain.Run(zeros);
  float offset = 32768.0f;
  for (size_t i = 0; i < 64; ++i) {
    offset = (-1000.0f - offset) * (1.0f / 256.0f) + offset;
    ASSERT_EQ(zeros.mLeft[i], offset);
    ASSERT_EQ(zeros.mRight[i], offset);
  }
  EXPECT_EQ(dsp.mOffset.mCurrent, offset);
}

// Auto mode filters and leaves the offset ramp alone; an offset changed
// meanwhile glides in from where the ramp stood once auto mode ends.
TEST_F(DcOffsetDspDevice, AutoModeIgnoresTheOffsetWhichGlidesInAfterwards) {
  TDcOffsetDspDevice& dsp = Build();
  // Running already, so that waking does not jump the ramp.
  TBlock warm(16, 0.0f);
  mChain.Run(warm);
  SetFromGui(*mpModel->mpAutoDC, 1.0f);
  SetFromGui(*mpModel->mpDCOffset, 500.0f);
  EXPECT_TRUE(dsp.mAuto);
  TBlock block(64, 0.0f);
  mChain.Run(block);
  EXPECT_EQ(block.mLeft, std::vector<float>(64, 0.0f));
  EXPECT_EQ(dsp.mOffset.mCurrent, 0.0f);

  SetFromGui(*mpModel->mpAutoDC, 0.0f);
  TBlock after(64, 0.0f);
  mChain.Run(after);
  float offset = 0.0f;
  for (size_t i = 0; i < 64; ++i) {
    offset = (500.0f - offset) * (1.0f / 256.0f) + offset;
    ASSERT_EQ(after.mLeft[i], offset);
  }
}

struct TDecayCase {
  int32_t mRate;
  float mInput;
};

// On a constant input auto mode decays like y = x - x1 + R y1 with
// R = 1 - 2 pi / rate, computed here in double: after 1/(2 pi) s the
// output is about 1/e of the step.
TEST_F(DcOffsetDspDevice, AutoModeDecaysLikeTheOnePoleHighPass) {
  const TDecayCase cases[] = {{44100, 10000.0f}, {48000, -20000.0f}};
  for (const TDecayCase& test : cases) {
    SCOPED_TRACE(test.mRate);
    mpModel->mpAutoDC->SetValue(1.0f);
    DeviceRig::TChainHarness chain(mEngine);
    mEngine.SetSampleRate(test.mRate);
    TPtr<TDcOffsetDspDevice> pDsp(new TDcOffsetDspDevice(mpModel.Get()));
    chain.Add(pDsp.Get());
    EXPECT_EQ(pDsp->mDcBlocker.Pole(), 1.0 - 2.0 * std::numbers::pi / test.mRate);

    const double pole = 1.0 - 2.0 * std::numbers::pi / test.mRate;
    double x1 = 0.0;
    double y1 = 0.0;
    const int32_t timeConstant = int32_t(std::lround(test.mRate / (2.0 * std::numbers::pi)));
    int32_t frame = 0;
    for (int block = 0; block < 60; ++block) {
      TBlock samples(256, test.mInput);
      chain.Run(samples);
      for (size_t i = 0; i < 256; ++i, ++frame) {
        const double y = (double(test.mInput) - x1) + pole * y1;
        x1 = test.mInput;
        y1 = y;
        ASSERT_NEAR(samples.mLeft[i], y, std::fabs(y) * 1e-5 + 1e-3) << frame;
        ASSERT_EQ(samples.mLeft[i], samples.mRight[i]);
        if (frame == timeConstant) {
          EXPECT_NEAR(samples.mLeft[i] / test.mInput, std::exp(-1.0), 0.01);
        }
      }
    }
  }
}

// With no input at their place neither device runs and the blocks pass
// untouched; changes made meanwhile are on target for the first block
// once input returns.
TEST_F(DcOffsetThenGainer, WithoutInputNeitherDeviceRunsAndRampsJumpWhenItReturns) {
  mpModel->mpDCOffset->SetValue(1000.0f);
  TDcOffsetDspDevice& offset = BuildBoth();
  TBlock first(32, 1.0f);
  mChain.Run(first);
  EXPECT_EQ(first.mLeft, std::vector<float>(32, 1001.0f));

  TBlock silent(32, 0.0f);
  EXPECT_FALSE(mChain.Run(silent, false));
  EXPECT_EQ(silent.mLeft, std::vector<float>(32, 0.0f));
  EXPECT_FALSE(offset.IsRunning());
  EXPECT_FALSE(mpGainer->IsRunning());

  SetFromGui(*mpModel->mpDCOffset, 3000.0f);
  SetFromGui(*mpGainerModel->mpVolume, 0.5f);
  EXPECT_NE(offset.mOffset.mCurrent, 3000.0f);
  TBlock back(32, 1.0f);
  mChain.Run(back);
  EXPECT_EQ(back.mLeft, std::vector<float>(32, 0.5f * 3001.0f));
  EXPECT_EQ(back.mRight, std::vector<float>(32, 0.5f * 3001.0f));
}

// Both devices with every parameter moving each block, the changes made in
// the GUI role and taken in the Audio role: processing allocates, locks
// and calls the system never; taking the changes (the command queue's own
// lock aside) neither allocates nor calls the system.
TEST_F(DcOffsetThenGainer, ProcessingWithMovingParametersStaysRealTime) {
  BuildBoth();
  TBlock block = RandomBlock(256, 9);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        mpModel->mpDCOffset->SetValue(float(round % 7) * 100.0f);
        mpModel->mpAutoDC->SetValue(float(round / 50 % 2));
        mpGainerModel->mpVolume->SetValue(float(round % 5) * 0.5f);
        mpGainerModel->mpPanning->SetValue(float(round % 3) * 0.5f);
        mpGainerModel->mLPhaseInvert = round % 2 == 0;
        mpGainerModel->mSmoothParameterChanges = round % 11 != 0;
      },
      [&](int round) { mChain.Run(block, round % 13 != 0); }));
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i]));
  }
}

}  // namespace

}  // namespace velmora
