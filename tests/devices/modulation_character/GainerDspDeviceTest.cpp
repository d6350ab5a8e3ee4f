/*
 * Runs audio through the gainer's DSP device and compares the result bit for bit, first with
 * closed expressions for settled values, then with a reference gain stage written out here.
 * Parameter changes go to the model between blocks; the device picks them up and glides its gain,
 * left and right factors towards new targets. The reference has to hear the same changes at the
 * same block boundaries, since both carry their ramps from block to block. Grouping of the
 * multiplications matters throughout, because float rounding depends on it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/GainerDspDevice.h"
#include "devices/support/DspDeviceRig.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;

// Every sample covers this share of the distance still left, so a glide slows down as it nears its
// target and is not a straight line.
constexpr float kStep = 1.0f / 256.0f;
constexpr float kRootTwo = 1.4142135f;

// Compares representations and not values: 0.0 and -0.0 count as different, which == would hide on
// inverted or muted sides.
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SameBits(a[i], b[i])) return false;
  }
  return true;
}

// A smoothed value at 44.1 kHz (ramp factor 1), written from the case table.
struct TReferenceRamp {
  // Both start at 1, the factor for default gain and for centre panning, so a new reference is
  // settled like a device at its defaults.
  float mTarget = 1.0f;
  float mCurrent = 1.0f;

  float Next() const { return (mTarget - mCurrent) * (1.0f * kStep) + mCurrent; }
  // Settled means that another step rounds away to nothing. That can happen slightly short of the
  // target, so mCurrent and mTarget may still differ in their last bits.
  bool Settled() const { return SameBits(Next(), mCurrent); }
  void Advance() { mCurrent = Next(); }
  // The device hears only changes.
  void Aim(float target) {
    if (target == mTarget) return;
    mTarget = target;
    // A change too small to move the ramp by even one step would never arrive, so it is taken over
    // at once.
    if (Settled()) mCurrent = target;
  }
  void Finish() { mCurrent = mTarget; }
};

// The gain stage as the table gives it, one block at a time.
struct TReferenceGainer {
  TReferenceRamp mGain;
  TReferenceRamp mLeft;
  TReferenceRamp mRight;
  float mPan = 0.5f;
  float mLeftSign = 1.0f;
  float mRightSign = 1.0f;
  // Blocks run in each case, A to D.
  int mCases[4] = {};

  void SetPan(float pan) {
    if (pan == mPan) return;
    mPan = pan;
    // Panning keeps the sum of the squared factors at 2: pan 0.25 gives about 1.2247 left and
    // 0.7071 right. Centre is set to exactly 1, so rounding of the root cannot creep in.
    mLeft.Aim(pan == 0.5f ? 1.0f : kRootTwo * std::sqrt(1.0f - pan));
    mRight.Aim(pan == 0.5f ? 1.0f : kRootTwo * std::sqrt(pan));
  }

  void Process(TBlock& block) {
    // Decided once per block, before any sample. A ramp that settles halfway through still runs
    // through the gliding branch until the block ends.
    const bool gainSettled = mGain.Settled();
    const bool panSettled = mLeft.Settled() && mRight.Settled();
    // Index 0 is both gliding, 1 only panning, 2 only gain, 3 none, matching A to D.
    ++mCases[!gainSettled && !panSettled ? 0 : !panSettled ? 1 : !gainSettled ? 2 : 3];
    for (size_t i = 0; i < block.mLeft.size(); ++i) {
      float& x = block.mLeft[i];
      float& y = block.mRight[i];
      if (!gainSettled && !panSettled) {  // A
        // Ramps move before they are used, so the first sample after a change already contains one
        // step.
        mGain.Advance();
        mLeft.Advance();
        mRight.Advance();
        x = ((mGain.mCurrent * mLeft.mCurrent) * x) * mLeftSign;
        y = ((mRight.mCurrent * mGain.mCurrent) * y) * mRightSign;
      } else if (!panSettled) {  // B
        mLeft.Advance();
        mRight.Advance();
        // The settled gain enters with its target, not with the current value, which may have
        // stopped a few bits short.
        x = ((mGain.mTarget * mLeft.mCurrent) * x) * mLeftSign;
        y = ((mRight.mCurrent * mGain.mTarget) * y) * mRightSign;
      } else if (!gainSettled) {  // C
        mGain.Advance();
        // Here the sample is multiplied by gain first and by panning second, while A and B
        // multiply the two factors first. Regrouping would change the last bits.
        x = ((x * mGain.mCurrent) * mLeft.mTarget) * mLeftSign;
        y = ((y * mGain.mCurrent) * mRight.mTarget) * mRightSign;
      } else {  // D
        // With nothing gliding, the current values are used, not the targets, unlike the settled
        // factors in B and C.
        const float kL = mGain.mCurrent * mLeft.mCurrent;
        const float kR = mGain.mCurrent * mRight.mCurrent;
        // Both sides must be within a millionth of 1. Then samples pass unscaled, so a tiny
        // leftover in a ramp cannot alter them.
        const bool unity = std::fabs(1.0f - kL) <= 1e-6f && std::fabs(1.0f - kR) <= 1e-6f;
        if (unity) {
          x *= mLeftSign;
          y *= mRightSign;
        } else {
          x = (kL * x) * mLeftSign;
          y = (kR * y) * mRightSign;
        }
      }
    }
  }
};

using GainerDspDevice = DeviceRig::DspEffectTest<TGainerDevice, TGainerDspDevice>;

struct TSettledCase {
  const char* mName;
  float mGain;
  float mPan;
  bool mInvertLeft;
  bool mInvertRight;
  // What one input sample becomes on each side.
  float (*mLeft)(float);
  float (*mRight)(float);
};

// Settled ramps, from the first block on (the ramps jump to the model's
// values when the device starts running).
TEST_F(GainerDspDevice, SettledGainPanAndInversionGiveTheTablesResult) {
  // Muted sides expect 0.0f * x and not a plain zero, because a negative sample gives -0.0 and the
  // comparison sees the sign.
  const TSettledCase cases[] = {
      {"unity, centre", 1.0f, 0.5f, false, false, [](float x) { return x; },
       [](float x) { return x; }},
      {"left inverted", 1.0f, 0.5f, true, false, [](float x) { return -x; },
       [](float x) { return x; }},
      {"both inverted", 1.0f, 0.5f, true, true, [](float x) { return -x; },
       [](float x) { return -x; }},
      {"hard left", 1.0f, 0.0f, false, false, [](float x) { return (1.0f * kRootTwo) * x; },
       [](float x) { return 0.0f * x; }},
      {"hard left at half gain", 0.5f, 0.0f, false, false,
       [](float x) { return (0.5f * kRootTwo) * x; }, [](float x) { return 0.0f * x; }},
      {"gain 0", 0.0f, 0.5f, false, false, [](float x) { return 0.0f * x; },
       [](float x) { return 0.0f * x; }},
      {"gain 4, right inverted", 4.0f, 0.5f, false, true, [](float x) { return 4.0f * x; },
       [](float x) { return -(4.0f * x); }},
  };
  for (const TSettledCase& test : cases) {
    SCOPED_TRACE(test.mName);
    mpModel = new TGainerDevice();
    // Values are set before the DSP device exists, so its ramps start on them and the first block
    // is already settled.
    mpModel->mpVolume->SetValue(test.mGain);
    mpModel->mpPanning->SetValue(test.mPan);
    mpModel->mLPhaseInvert = test.mInvertLeft;
    mpModel->mRPhaseInvert = test.mInvertRight;
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TGainerDspDevice> pDsp(new TGainerDspDevice(mpModel.Get()));
    chain.Add(pDsp.Get());
    for (int round = 0; round < 2; ++round) {
      TBlock block = RandomBlock(128, 3 + round);
      const TBlock input = block;
      chain.Run(block);
      for (size_t i = 0; i < 128; ++i) {
        ASSERT_TRUE(SameBits(block.mLeft[i], test.mLeft(input.mLeft[i]))) << i;
        ASSERT_TRUE(SameBits(block.mRight[i], test.mRight(input.mRight[i]))) << i;
      }
    }
  }
}

// Gain and pan glide alone (C, B), together (A) and settle (D), with an
// inversion switched on the way: bit for bit the reference.
TEST_F(GainerDspDevice, GlidesFollowTheReferenceThroughAllFourCases) {
  TGainerDspDevice& dsp = Build();
  TReferenceGainer reference;
  struct TStep {
    float mGain;
    float mPan;
    bool mInvertRight;
    int mBlocks;
  };
  // Ninety blocks of 64 are 5760 samples, over 22 times the ramp's 256, so a glide has room to
  // settle and fall through to D. The rows with 3 and 4 blocks cut a glide short so that the next
  // change meets a moving ramp.
  const TStep steps[] = {
      {1.0f, 0.5f, false, 2}, {2.5f, 0.5f, false, 90},  {2.5f, 0.25f, false, 90},
      {0.75f, 0.9f, true, 3}, {0.75f, 0.9f, true, 90},  {0.75f, 0.5f, false, 120},
      {3.0f, 0.5f, false, 4}, {3.0f, 0.0f, false, 100},
  };
  unsigned seed = 11;
  int checked = 0;
  for (const TStep& step : steps) {
    SetFromGui(*mpModel->mpVolume, step.mGain);
    SetFromGui(*mpModel->mpPanning, step.mPan);
    SetFromGui(mpModel->mRPhaseInvert, step.mInvertRight);
    reference.mGain.Aim(step.mGain);
    reference.SetPan(step.mPan);
    reference.mRightSign = step.mInvertRight ? -1.0f : 1.0f;
    for (int block = 0; block < step.mBlocks; ++block) {
      TBlock actual = RandomBlock(64, seed++);
      TBlock expected = actual;
      mChain.Run(actual);
      reference.Process(expected);
      ASSERT_TRUE(SameBits(actual.mLeft, expected.mLeft)) << "block " << checked;
      ASSERT_TRUE(SameBits(actual.mRight, expected.mRight)) << "block " << checked;
      ++checked;
    }
  }
  // Makes sure the steps really reached every case; otherwise a changed step table could skip one
  // and still pass.
  for (int kase = 0; kase < 4; ++kase) {
    EXPECT_GT(reference.mCases[kase], 0) << char('A' + kase);
  }
  EXPECT_EQ(dsp.mGain.mTarget, 3.0f);
}

// Without smoothing a change applies on the next sample; switching it off
// mid-glide ends the glide at its target. With smoothing the first sample
// of a change has moved 1/256 of the way.
TEST_F(GainerDspDevice, SmoothingOffAppliesAtOnceAndEndsAGlide) {
  TGainerDspDevice& dsp = Build();
  TBlock warm(16, 1.0f);
  // Gets the device running at gain 1 first, since a change made before the start would be jumped
  // to and not glided.
  mChain.Run(warm);

  SetFromGui(*mpModel->mpVolume, 2.0f);
  TBlock gliding(16, 1.0f);
  mChain.Run(gliding);
  // With an input of 1 the output is the gain itself: 1 + 1/256 = 1.00390625. After 16 samples it
  // is only about 1.06.
  EXPECT_EQ(gliding.mLeft[0], (2.0f - 1.0f) * kStep + 1.0f);
  EXPECT_LT(gliding.mLeft[15], 2.0f);

  SetFromGui(mpModel->mSmoothParameterChanges, false);
  // Checked before another block runs: switching smoothing off moves the ramp by itself.
  EXPECT_EQ(dsp.mGain.mCurrent, 2.0f);
  TBlock ended(16, 1.0f);
  mChain.Run(ended);
  EXPECT_EQ(ended.mLeft, std::vector<float>(16, 2.0f));

  SetFromGui(*mpModel->mpVolume, 0.5f);
  SetFromGui(*mpModel->mpPanning, 1.0f);
  TBlock jumped(16, 1.0f);
  mChain.Run(jumped);
  EXPECT_EQ(jumped.mLeft, std::vector<float>(16, 0.0f));
  EXPECT_EQ(jumped.mRight, std::vector<float>(16, 0.5f * kRootTwo));
}

// Playback start jumps a glide to its target (mask 1), as does waking
// after the chain had no input (mask 2); while asleep the device leaves
// the blocks alone.
TEST_F(GainerDspDevice, PlaybackStartAndWakingJumpTheRampsToTarget) {
  TGainerDspDevice& dsp = Build();
  TBlock warm(16, 1.0f);
  mChain.Run(warm);
  SetFromGui(*mpModel->mpVolume, 3.0f);
  TBlock gliding(16, 1.0f);
  mChain.Run(gliding);
  // The glide has to be unfinished here, or the jump at playback start would prove nothing.
  ASSERT_LT(dsp.mGain.mCurrent, 3.0f);
  mEngine.StartPlaying();
  EXPECT_TRUE(mEngine.IsPlaying());
  EXPECT_EQ(dsp.mGain.mCurrent, 3.0f);

  TBlock silent(16, 0.0f);
  EXPECT_FALSE(mChain.Run(silent, false));
  EXPECT_FALSE(dsp.IsRunning());
  // Changed while asleep. On waking, 8.0 * 0.25 gives 2.0 from the first sample on, with no trace
  // of a glide from 3.0.
  SetFromGui(*mpModel->mpVolume, 0.25f);
  TBlock untouched(16, 7.0f);
  mChain.Run(untouched, false);
  EXPECT_EQ(untouched.mLeft, std::vector<float>(16, 7.0f));
  TBlock back(16, 8.0f);
  mChain.Run(back);
  EXPECT_EQ(back.mLeft, std::vector<float>(16, 2.0f));
}

}  // namespace

}  // namespace velmora
