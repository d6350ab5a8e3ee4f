/*
 * Runs blocks through the stereo expander's audio device and compares the output with the input or
 * with hand-worked values. Expand and the mono mix mode are checked on constant levels, Surround
 * on sine tones, and the neutral setting on random samples that must come back equal. A last test
 * moves all three settings between blocks under the real-time check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "devices/modulation_character/StereoExpanderDevice.h"
#include "devices/modulation_character/StereoExpanderDspDevice.h"
#include "devices/support/DspDeviceRig.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;

using StereoExpanderDspDevice =
    DeviceRig::DspEffectTest<TStereoExpanderDevice, TStereoExpanderDspDevice>;

// One constant input pair with the output pair expected in each frame.
struct TWidthCase {
  const char* mName;
  float mExpand;
  TAudioTypes::TChannelMixMode mMode;
  float mLeft;
  float mRight;
  float mOutLeft;
  float mOutRight;
};

// Settled from the first block: the ramps jump to the model's values when
// the device starts running.
TEST_F(StereoExpanderDspDevice, WidthStageByExpandAndMonoMixMode) {
  // From 0.5 up the side signal is scaled by 1 + 4 * (Expand - 0.5): 3 and 1 have mid 2 and side
  // 1, so full width gives 2 + 3 and 2 - 3. Below 0.5 each channel blends towards the mono source:
  // at 0.25 from the left, 4 and 2 become 4 and 3.
  const TWidthCase cases[] = {
      {"three quarters", 0.75f, TAudioTypes::kChannelLeftAndRight, 1.0f, 0.0f, 1.5f, -0.5f},
      {"full", 1.0f, TAudioTypes::kChannelLeftAndRight, 3.0f, 1.0f, 5.0f, -1.0f},
      {"full keeps mono", 1.0f, TAudioTypes::kChannelLeft, 2.0f, 2.0f, 2.0f, 2.0f},
      {"mono from both", 0.0f, TAudioTypes::kChannelLeftAndRight, 3.0f, 1.0f, 2.0f, 2.0f},
      {"mono from left", 0.0f, TAudioTypes::kChannelLeft, 3.0f, 1.0f, 3.0f, 3.0f},
      {"mono from right", 0.0f, TAudioTypes::kChannelRight, 3.0f, 1.0f, 1.0f, 1.0f},
      {"half way to left", 0.25f, TAudioTypes::kChannelLeft, 4.0f, 2.0f, 4.0f, 3.0f},
      {"half way to right", 0.25f, TAudioTypes::kChannelRight, 4.0f, 2.0f, 3.0f, 2.0f},
      {"half way to both", 0.25f, TAudioTypes::kChannelLeftAndRight, 4.0f, 0.0f, 3.0f, 1.0f},
  };
  for (const TWidthCase& test : cases) {
    SCOPED_TRACE(test.mName);
    mpModel = new TStereoExpanderDevice();
    mpModel->mpStereoWidth->SetValue(test.mExpand);
    mpModel->mMonoMixMode.SetEnumValue(test.mMode);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TStereoExpanderDspDevice> pDsp(new TStereoExpanderDspDevice(mpModel.Get()));
    chain.Add(pDsp.Get());
    TBlock block(16);
    std::fill(block.mLeft.begin(), block.mLeft.end(), test.mLeft);
    std::fill(block.mRight.begin(), block.mRight.end(), test.mRight);
    chain.Run(block);
    // Comparing all 16 frames exactly means that a ramp still gliding at the start would fail.
    EXPECT_EQ(std::vector<float>(16, test.mOutLeft), block.mLeft);
    EXPECT_EQ(std::vector<float>(16, test.mOutRight), block.mRight);
  }
}

// Going through mid and side in float would lose the quiet sample: 30000 + 1e-6 rounds to 30000,
// so the right channel would come back as 0. Three rounds also cover state carried between blocks.
TEST_F(StereoExpanderDspDevice, NormalWidthWithoutSurroundIsBitExact) {
  Build();
  for (int round = 0; round < 3; ++round) {
    TBlock block = RandomBlock(512, 30 + round);
    // A loud and a quiet channel, where rounding would show.
    block.mRight[0] = 1e-6f;
    block.mLeft[0] = 30000.0f;
    const TBlock input = block;
    mChain.Run(block);
    ASSERT_EQ(input.mLeft, block.mLeft);
    ASSERT_EQ(input.mRight, block.mRight);
  }
}

// Full surround clamps the crossover to 1e-4 of the rate: the left channel
// comes out inverted but for its lowest frequencies, the right unchanged.
TEST_F(StereoExpanderDspDevice, FullSurroundInvertsTheLeftAboveTheCrossover) {
  mpModel->mpSurroundWidth->SetValue(1.0f);
  Build();
  TBlock block(4096);
  // 0.3 radians per frame is about 0.048 of the sample rate, far above the crossover at 1e-4.
  for (int32_t i = 0; i < 4096; ++i) {
    block.mLeft[i] = 1000.0f * float(std::sin(0.3 * i));
    block.mRight[i] = 500.0f * float(std::sin(0.7 * i));
  }
  const TBlock input = block;
  mChain.Run(block);
  for (int32_t i = 0; i < 4096; ++i) {
    ASSERT_NEAR(-input.mLeft[i], block.mLeft[i], 1.0f) << i;
    ASSERT_NEAR(input.mRight[i], block.mRight[i], 1e-3f) << i;
  }
  // A crossover inside the band leaves the low left channel upright.
  SetFromGui(*mpModel->mpSurroundWidth, 0.2f);
  mEngine.StartPlaying();
  TBlock low(8192);
  for (int32_t i = 0; i < 8192; ++i) low.mLeft[i] = 1000.0f * float(std::sin(0.001 * i));
  const TBlock lowInput = low;
  mChain.Run(low);
  // sin(8) is about 0.99, so frame 8000 is near a crest and an inverted channel would miss by
  // almost 2000.
  EXPECT_NEAR(lowInput.mLeft[8000], low.mLeft[8000], 20.0f);
}

TEST_F(StereoExpanderDspDevice, MovingWidthAndSurroundStayRealtime) {
  Build();
  TBlock block = RandomBlock(256, 9);
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      200,
      [&](int round) {
        mpModel->mpStereoWidth->SetValue(float(round % 5) / 4.0f);
        mpModel->mpSurroundWidth->SetValue(float(round % 3) / 2.0f);
        mpModel->mMonoMixMode.SetEnumValue(TAudioTypes::TChannelMixMode(round % 3));
      },
      [&](int round) { mChain.Run(block, round % 13 != 0); }));
  // The same block is processed again in each round, so this looks at the result of the whole run.
  for (size_t i = 0; i < 256; ++i) {
    ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i]));
  }
}

}  // namespace

}  // namespace velmora
