/*
 * Tests the DSP side of the two filter-bank devices, and lets them run with Filter 3 in one chain
 * for the realtime check. Shared templates build a model, put its DSP device into a chain and
 * compare the result with filter banks driven directly or with the expected ramp position. Values
 * are set before the DSP device is built when a test needs settled ramps, and through the GUI
 * helper when it needs a glide. The engine belongs to the fixture, so a test that changes its
 * sample rate sets it back to 44100.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/Filter1Device.h"
#include "devices/compatibility/Filter1DspDevice.h"
#include "devices/compatibility/Filter2Device.h"
#include "devices/compatibility/Filter2DspDevice.h"
#include "devices/compatibility/Filter3Device.h"
#include "devices/compatibility/Filter3DspDevice.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/DspTestSupport.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;
using DspTest::SameBits;

// One fixture for both bank devices; the aliases further down give each its own test suite name.
template <typename TModel, typename TDsp>
class FilterBankDevice : public DeviceRig::DspEffectTest<TModel, TDsp> {
 protected:
  void SetUp() override { VelmoraTest::InitFilterTables(); }
};

// The first three fields are raw parameter values and may lie outside their ranges. mBankType is
// the type the bank must end up with: the rounded value held to 0 .. 19, plus 1. So 2.5 becomes 3
// and then 4, -0.6 is held to 0 and gives 1, and 19.6 is held to 19 and gives 20.
struct TSettledCase {
  float mType;
  float mCutoff;
  float mResonance;
  int32_t mBankType;
};

// Settled ramps: both channels are the bank driven directly with the same
// type, cutoff and resonance, bit for bit, block after block.
template <typename TBank, typename TModel, typename TDsp>
void ExpectSettledNullTest(DeviceRig::TFakeEngine& engine, const TSettledCase& test,
                           bool limit = true) {
  SCOPED_TRACE(std::to_string(test.mType) + " " + std::to_string(test.mCutoff) + " " +
               std::to_string(test.mResonance));
  TPtr<TModel> model(new TModel());
  model->mpType->SetValue(test.mType);
  model->mpCutoff->SetValue(test.mCutoff);
  model->mpResonance->SetValue(test.mResonance);
  // Decided at compile time: a model without this option skips the assignment, so one template
  // serves both devices. The limit argument then has no effect.
  if constexpr (requires { model->mLimitMoogFilterOutput; }) {
    model->mLimitMoogFilterOutput = limit;
  }
  DeviceRig::TChainHarness chain(engine);
  TPtr<TDsp> dsp(new TDsp(model.Get()));
  chain.Add(dsp.Get());
  // Each channel needs a bank of its own because the bank keeps filter state between calls.
  TBank left;
  TBank right;
  left.SetType(test.mBankType);
  right.SetType(test.mBankType);
  if constexpr (requires { left.SetLimitMoogOutput(limit); }) {
    left.SetLimitMoogOutput(limit);
    right.SetLimitMoogOutput(limit);
  }
  // The reference gets the clamped controls while the model holds the raw ones, so a cutoff of 500
  // must sound like 127 and a resonance of -40 like 0.
  const float cutoff = ClampFilterBankControl(test.mCutoff);
  const float resonance = ClampFilterBankControl(test.mResonance);
  // Several blocks in a row on the same banks also compare the state left behind by the block
  // before.
  for (unsigned round = 0; round < 4; ++round) {
    TBlock block = RandomBlock(96, 20 + round);
    TBlock expected = block;
    chain.Run(block);
    left.ProcessMono(cutoff, resonance, expected.Left(), 96);
    right.ProcessMono(cutoff, resonance, expected.Right(), 96);
    ASSERT_TRUE(SameBits(expected.mLeft, block.mLeft)) << round;
    ASSERT_TRUE(SameBits(expected.mRight, block.mRight)) << round;
  }
  EXPECT_EQ(test.mBankType, dsp->mLeftBank.Type());
  EXPECT_EQ(test.mBankType, dsp->mRightBank.Type());
}

using Filter1DspDevice = FilterBankDevice<TFilter1Device, TFilter1DspDevice>;
using Filter2DspDevice = FilterBankDevice<TFilter2Device, TFilter2DspDevice>;

TEST_F(Filter1DspDevice, SettledEqualsTheBankDrivenDirectly) {
  // Values beyond the tables are held to 0 .. 127 for the bank.
  const std::vector<TSettledCase> cases = {
      {0.0f, 60.0f, 20.0f, 1}, {14.0f, 100.0f, 127.0f, 15}, {19.0f, 30.0f, 60.0f, 20},
      {3.0f, 127.0f, 0.0f, 4}, {19.6f, 80.0f, 10.0f, 20},   {-0.4f, 80.0f, 10.0f, 1},
      {-0.6f, 45.0f, 3.0f, 1}, {8.0f, 500.0f, -40.0f, 9},   {10.0f, -3.0f, 900.0f, 11},
  };
  for (const TSettledCase& test : cases) {
    ExpectSettledNullTest<TFilterBank1, TFilter1Device, TFilter1DspDevice>(mEngine, test);
  }
}

TEST_F(Filter2DspDevice, SettledEqualsTheBankDrivenDirectly) {
  const std::vector<TSettledCase> cases = {
      {0.0f, 60.0f, 20.0f, 1},   {3.0f, 90.0f, 100.0f, 4}, {14.0f, 100.0f, 127.0f, 15},
      {19.0f, 30.0f, 60.0f, 20}, {-0.6f, 80.0f, 10.0f, 1}, {19.5f, 80.0f, 10.0f, 20},
      {2.5f, 50.0f, 50.0f, 4},   {7.0f, 300.0f, -5.0f, 8},
  };
  for (const TSettledCase& test : cases) {
    // Both settings of the output limit are compared, each with a new model, device and pair of
    // banks.
    ExpectSettledNullTest<TFilterBank2, TFilter2Device, TFilter2DspDevice>(mEngine, test, true);
    ExpectSettledNullTest<TFilterBank2, TFilter2Device, TFilter2DspDevice>(mEngine, test, false);
  }
}

// Inertia 1/128: a cutoff step is 1 - (1 - 1/128)^128 = 63.4 % done after
// 128 samples at 44.1 kHz, and after as long at 48 kHz.
template <typename TModel, typename TDsp>
void ExpectInertiaGlide(DeviceRig::TFakeEngine& engine) {
  // 128 frames at 44100 Hz last as long as 128 x 48000 / 44100 = 139.3 frames at 48000 Hz, rounded
  // to 139.
  for (const auto& [rate, frames] : {std::pair{44100, 128}, std::pair{48000, 139}}) {
    SCOPED_TRACE(rate);
    // The rate is set before the DSP device is built, so the device starts with ramp steps that
    // fit it.
    engine.SetSampleRate(rate);
    TPtr<TModel> model(new TModel());
    // Starting at 0 with a target of 100 makes the current value divided by 100 the finished share
    // of the glide.
    model->mpCutoff->SetValue(0.0f);
    model->mpInnertia->SetValue(1.0f / 128.0f);
    DeviceRig::TChainHarness chain(engine);
    TPtr<TDsp> dsp(new TDsp(model.Get()));
    chain.Add(dsp.Get());
    // Both channels take one path: the same input gives the same output.
    auto run = [&](int32_t length, unsigned seed) {
      TBlock block = RandomBlock(length, seed);
      block.mRight = block.mLeft;
      chain.Run(block);
      EXPECT_TRUE(SameBits(block.mLeft, block.mRight)) << seed;
    };
    run(64, 1);
    // With no change pending the ramp must rest at its start. A wrong start would make the share
    // measured below meaningless.
    ASSERT_EQ(0.0f, dsp->mCutoff.mCurrent);
    SetFromGui(*model->mpCutoff, 100.0f);
    run(frames, 2);
    // The tolerance absorbs the 0.3 frame lost by rounding 139.3 down, which is worth less than
    // 0.001 here.
    EXPECT_NEAR(0.634f, dsp->mCutoff.mCurrent / 100.0f, 0.002f);
    // The glide is still under way, so this compares the two channels once more while the cutoff
    // moves.
    run(32, 3);
  }
  engine.SetSampleRate(44100);
}

TEST_F(Filter1DspDevice, InertiaGlidesEquallyLongAtEveryRate) {
  ExpectInertiaGlide<TFilter1Device, TFilter1DspDevice>(mEngine);
}

TEST_F(Filter2DspDevice, InertiaGlidesEquallyLongAtEveryRate) {
  ExpectInertiaGlide<TFilter2Device, TFilter2DspDevice>(mEngine);
}

// An inertia beyond its range would carry the ramps past their targets.
TEST_F(Filter1DspDevice, AnInertiaOutsideItsRangeStepsAtItsEnds) {
  mpModel->mpInnertia->SetValue(5.0f);
  TFilter1DspDevice& dsp = Build();
  // The device keeps the raw inertia and holds just the step derived from it. 5 gives the upper
  // end 1/128, and -1 below gives the lower end 1/16384. A step above 1 would overshoot the
  // target, and a negative one would move away from it.
  EXPECT_EQ(5.0f, dsp.mInertia);
  EXPECT_EQ(1.0f / 128.0f, dsp.mCutoff.mStep);
  SetFromGui(*mpModel->mpInnertia, -1.0f);
  EXPECT_EQ(1.0f / 16384.0f, dsp.mResonance.mStep);
}

TEST_F(Filter2DspDevice, TailLimitAndTypeFollowTheModel) {
  TFilter2DspDevice& dsp = Build();
  EXPECT_EQ(2, dsp.GateMode());
  // The tail is a fifth of a second and must follow the engine's rate in both directions: 8820
  // frames at 44100 Hz, 9600 at 48000 Hz.
  EXPECT_EQ(8820, dsp.TailLength());
  mEngine.SetSampleRate(48000);
  EXPECT_EQ(9600, dsp.TailLength());
  mEngine.SetSampleRate(44100);
  EXPECT_EQ(8820, dsp.TailLength());
  EXPECT_TRUE(dsp.mLeftBank.LimitMoogOutput());
  SetFromGui(mpModel->mLimitMoogFilterOutput, false);
  // The option has to reach both banks, or the two channels would sound different.
  EXPECT_FALSE(dsp.mLeftBank.LimitMoogOutput());
  EXPECT_FALSE(dsp.mRightBank.LimitMoogOutput());
  SetFromGui(*mpModel->mpType, 12.0f);
  // Bank types count from 1, so parameter value 12 selects 13.
  EXPECT_EQ(13, dsp.mRightBank.Type());
}

// With every parameter of the three moving, processing and taking the
// changes allocate nothing, lock nothing and make no system call.
TEST_F(Filter1DspDevice, AllThreeFiltersStayRealtimeWhileEverythingMoves) {
  // The fixture builds the first device; the other two join the same chain, so a single run passes
  // through all three filters.
  TFilter1DspDevice& first = Build();
  TPtr<TFilter2Device> secondModel(new TFilter2Device());
  TPtr<TFilter2DspDevice> second(new TFilter2DspDevice(secondModel.Get()));
  mChain.Add(second.Get());
  TPtr<TFilter3Device> thirdModel(new TFilter3Device());
  TPtr<TFilter3DspDevice> third(new TFilter3DspDevice(thirdModel.Get()));
  mChain.Add(third.Get());
  const TBlock input = RandomBlock(256, 9);
  TBlock block = input;
  // Two callbacks make up a round: the first changes parameters, the second refills the block and
  // runs the chain.
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      300,
      [&](int round) {
        for (TFilterDeviceParameter* pParameter :
             {mpModel->mpCutoff.Get(), secondModel->mpCutoff.Get(), mpModel->mpResonance.Get(),
              secondModel->mpResonance.Get()}) {
          // 37 and 128 share no factor, so the value jumps through all of 0 .. 127 before it
          // repeats.
          pParameter->SetValue(float((round * 37) % 128));
        }
        mpModel->mpType->SetValue(float(round % 20));
        // The offset of 7 keeps the two banks on different types in the same round.
        secondModel->mpType->SetValue(float((round + 7) % 20));
        mpModel->mpInnertia->SetValue(round % 2 ? 1.0f / 128.0f : 1.0f / 4096.0f);
        secondModel->mpInnertia->SetValue(round % 3 ? 1.0f / 256.0f : 1.0f / 128.0f);
        secondModel->mLimitMoogFilterOutput = round % 4 != 0;
        thirdModel->mpType->SetValue(float(round % 6));
        // The model moves on after three rounds while the type changes in each, so type changes
        // occur both with and without a model change.
        thirdModel->mModel.SetEnumValue(TFilter3Device::TFilterModel(round / 3 % 4));
        thirdModel->mpFrequency->SetValue(float(round % 10) / 10.0f);
        thirdModel->mpQ->SetValue(float(round % 15));
        thirdModel->mpGain->SetValue(-float(round % 60));
        thirdModel->mpInertia->SetValue(round % 2 ? 1.0f / 128.0f : 1.0f / 1024.0f);
      },
      [&](int round) {
        // Copies into storage that already exists, so refilling the block allocates nothing. It
        // also starts the round from the same input and not from the previous output.
        std::copy(input.mLeft.begin(), input.mLeft.end(), block.mLeft.begin());
        std::copy(input.mRight.begin(), input.mRight.end(), block.mRight.begin());
        mChain.Run(block, round % 17 != 0);
      }));
  for (size_t i = 0; i < block.mLeft.size(); ++i) {
    // Looks at the block left by the last round, after 300 rounds of changing filters. A NaN or
    // infinity there would mean that a filter had run away.
    ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i])) << i;
  }
  EXPECT_EQ(&first, mpDsp.Get());
}

}  // namespace

}  // namespace velmora
