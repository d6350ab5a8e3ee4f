/*
 * Runs the audio side of the reverb, shaper, gate and comb devices and checks it against
 * independent references, mostly bit for bit. A typical test sets parameters on a model, builds
 * the DSP device from it, puts that in a chain, then feeds one block to the chain and a copy to
 * the reference. Both sides carry state from block to block, so they must see the same blocks in
 * the same order from the first one on. Other tests read device fields directly to check clamping,
 * resets, tails and sleep, and the last one runs the four devices together under realtime checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "devices/compatibility/CombDevice.h"
#include "devices/compatibility/CombDspDevice.h"
#include "devices/compatibility/CompatibilityTestSupport.h"
#include "devices/compatibility/GateDevice.h"
#include "devices/compatibility/GateDspDevice.h"
#include "devices/compatibility/Reverb2Device.h"
#include "devices/compatibility/Reverb2DspDevice.h"
#include "devices/compatibility/ShaperDevice.h"
#include "devices/compatibility/ShaperDspDevice.h"
#include "devices/compatibility/TimeDynamicsReferences.h"
#include "devices/support/DspDeviceRig.h"
#include "dsp/library/DspTestSupport.h"
#include "dsp/library/filters/FilterBank2.h"
#include "model/devices/LegacyChunks.h"

namespace velmora {

namespace {

using DeviceRig::SetFromGui;
using DeviceRig::TBlock;
using DspTest::RandomBlock;
using DspTest::SameBits;
using VelmoraTest::TCombReference;
using VelmoraTest::TGateReference;
using VelmoraTest::TReverbReference;
using VelmoraTest::TShaperReference;

// The fixture behind the test suites here, one alias per device pair. Its base supplies mpModel,
// mEngine, mChain and Build; tests change mpModel before Build when the device is to start from
// those values.
template <typename TModel, typename TDsp>
class TimeDynamicsDsp : public DeviceRig::DspEffectTest<TModel, TDsp> {
 protected:
  // Runs before each test, so the filter tables are filled before any device or reference filter
  // processes a sample.
  void SetUp() override { VelmoraTest::InitFilterTables(); }
};

// ---- mpReverb

using Reverb2DspDevice = TimeDynamicsDsp<TReverb2Device, TReverb2DspDevice>;

// Fractions act as their whole numbers ("Duration" 15.9 decays as 15, in
// 1.5 s: the core's index 14).
TEST_F(Reverb2DspDevice, EqualsTwoCoresDrivenDirectly) {
  struct TCase {
    int32_t mQuality;
    float mDuration;
    float mDamping;
    float mPreDelay;
    float mDry;
    float mWet;
  };
  const std::vector<TCase> cases = {{1, 15.9f, 4000.0f, 10.0f, 1.0f, 0.4f},
                                    {2, 99.0f, 1234.7f, 249.0f, 0.5f, 0.9f},
                                    {0, 1.0f, 10.0f, 0.6f, 0.0f, 1.0f},
                                    {7, 40.2f, 4999.0f, 50.0f, 0.7f, 0.3f}};
  // Each case gets a fresh model, chain, device and reference, so no tail from one setting leaks
  // into the next. The block seeds are the same in every case; only the settings differ.
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mQuality);
    TPtr<TReverb2Device> model(new TReverb2Device());
    model->mQualitySetup = test.mQuality;
    model->mpReverbTime->SetValue(test.mDuration);
    model->mpLPFilter->SetValue(test.mDamping);
    model->mpPreDelay->SetValue(test.mPreDelay);
    model->mpDryMix->SetValue(test.mDry);
    model->mpSend->SetValue(test.mWet);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TReverb2DspDevice> dsp(new TReverb2DspDevice(model.Get()));
    chain.Add(dsp.Get());
    // The reference takes whole numbers for decay, damping and pre-delay, so the casts do here
    // what the device must do itself: 1234.7 becomes 1234, and a pre-delay of 0.6 becomes 0. The
    // dry and wet gains keep their fractions.
    TReverbReference reference(test.mQuality, int32_t(test.mDuration) - 1, int32_t(test.mDamping),
                               int32_t(test.mPreDelay), test.mDry, test.mWet);
    for (unsigned round = 0; round < 6; ++round) {
      TBlock block = RandomBlock(256, 40 + round);
      // The copy is taken before the chain runs, because both sides process in place and need the
      // same input.
      TBlock expected = block;
      chain.Run(block);
      reference.Process(expected);
      ASSERT_TRUE(SameBits(expected.mLeft, block.mLeft)) << round;
      ASSERT_TRUE(SameBits(expected.mRight, block.mRight)) << round;
    }
  }
}

// Gate mode 1: running while the block sums leave -2.5 .. 2.5, then two
// seconds of frames more (345 blocks of 256 frames exceed 88200).
TEST_F(Reverb2DspDevice, AnImpulseKeepsItRunningUntilItsTailFalls) {
  // No parameter is set, so the reference's arguments spell out the model's defaults: quality 1,
  // duration 15 (index 14), damping 4000, pre-delay 10, dry 1 and wet 0.4.
  TReverb2DspDevice& dsp = Build();
  TReverbReference reference(1, 14, 4000, 10, 1.0f, 0.4f);
  TBlock impulse(256);
  impulse.mLeft[0] = 30000.0f;
  impulse.mRight[0] = 30000.0f;
  TBlock expected = impulse;
  mChain.Run(impulse);
  // Blocks are numbered from the impulse, which is block 0; -1 would mean that even this block
  // carried no sound.
  int lastCarrying = reference.Process(expected) ? 0 : -1;
  ASSERT_TRUE(SameBits(expected.mLeft, impulse.mLeft));
  bool stopped = false;
  // The bound of 6000 blocks, about 35 seconds at 44100 Hz, ends the loop if the device fails to
  // stop. The reference has to process each silent block too, since its tail decides when the
  // countdown starts again.
  for (int block = 1; block < 6000 && !stopped; ++block) {
    TBlock silence(256);
    TBlock silentExpected(256);
    if (reference.Process(silentExpected)) {
      lastCarrying = block;
    }
    mChain.Run(silence, false);
    ASSERT_TRUE(SameBits(silentExpected.mLeft, silence.mLeft)) << block;
    // After 344 quiet blocks 344 * 256 = 88064 frames have passed, still short of 88200, so the
    // device must be running. One block more makes 88320 and it must have stopped. A later block
    // that carries sound moves lastCarrying and so restarts the count.
    if (block <= lastCarrying + 344) {
      ASSERT_TRUE(dsp.IsRunning()) << block;
    } else {
      EXPECT_FALSE(dsp.IsRunning()) << block;
      stopped = true;
    }
  }
  EXPECT_TRUE(stopped);
  // Guards against a pass without a real tail: sound has to last beyond block 100, more than half
  // a second after the impulse.
  EXPECT_GT(lastCarrying, 100);
}

// ---- Shaper

using ShaperDspDevice = TimeDynamicsDsp<TShaperDevice, TShaperDspDevice>;

// Covers thresholds, times, ratios and gains over eight blocks per case, with the followers and
// filters carrying on between blocks.
TEST_F(ShaperDspDevice, EqualsItsScalarReference) {
  struct TCase {
    float mThreshold;
    float mRatio;
    float mAttack;
    float mRelease;
    float mGain;
  };
  const std::vector<TCase> cases = {{8384.0f, 3.0f, 1000.0f, 100000.0f, 1.3f},
                                    {2000.7f, 16.0f, 4.0f, 1323.0f, 4.0f},
                                    {16383.0f, 1.5f, 8820.0f, 132300.0f, 0.5f},
                                    {100.0f, 7.25f, 37.9f, 5000.5f, 0.0f}};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mThreshold);
    TPtr<TShaperDevice> model(new TShaperDevice());
    model->mpThreshold->SetValue(test.mThreshold);
    model->mpRatio->SetValue(test.mRatio);
    model->mpAttack->SetValue(test.mAttack);
    model->mpRelease->SetValue(test.mRelease);
    model->mpGain->SetValue(test.mGain);
    DeviceRig::TChainHarness chain(mEngine);
    TPtr<TShaperDspDevice> dsp(new TShaperDspDevice(model.Get()));
    chain.Add(dsp.Get());
    // Threshold, attack and release lose their fractions, so 2000.7 acts as 2000 and 37.9 as 37,
    // while ratio and gain stay as they are. The right channel is copied before the first Tick, so
    // both start from the same state and then go their own ways.
    TShaperReference left{int32_t(test.mThreshold), test.mRatio, int32_t(test.mAttack),
                          int32_t(test.mRelease), test.mGain};
    TShaperReference right = left;
    for (unsigned round = 0; round < 8; ++round) {
      TBlock block = RandomBlock(256, 70 + round);
      // Quiet stretches let the followers fall.
      if (round % 3 == 2) {
        // Only the left channel is turned down, in rounds 2 and 5. The two followers therefore
        // drift apart, and a device sharing one follower between channels would fail.
        for (float& x : block.mLeft) x *= 0.05f;
      }
      TBlock expected = block;
      chain.Run(block);
      for (int32_t i = 0; i < 256; ++i) {
        expected.mLeft[size_t(i)] = left.Tick(expected.mLeft[size_t(i)]);
        expected.mRight[size_t(i)] = right.Tick(expected.mRight[size_t(i)]);
      }
      ASSERT_TRUE(SameBits(expected.mLeft, block.mLeft)) << round;
      ASSERT_TRUE(SameBits(expected.mRight, block.mRight)) << round;
    }
  }
}

// First checks that ratio 1 leaves just the gain, then drives the level up and checks the shaped
// value of a loud sample by hand.
TEST_F(ShaperDspDevice, RatioOneIsTheGainAndLoudSamplesAreShaped) {
  mpModel->mpRatio->SetValue(1.0f);
  mpModel->mpGain->SetValue(2.0f);
  mpModel->mpAttack->SetValue(4.0f);
  TShaperDspDevice& dsp = Build();
  // Whole-numbered samples, loud enough to be over the threshold.
  TBlock block(4096);
  // The values run from -30000 to 30000 in scattered order. Being whole, they survive (v - t) / 1
  // + t without rounding, which is why the output can be compared exactly with the input times 2.
  for (int32_t i = 0; i < block.Frames(); ++i) {
    block.mLeft[size_t(i)] = float((i * 7919) % 60001 - 30000);
    block.mRight[size_t(i)] = -block.mLeft[size_t(i)];
  }
  TBlock input = block;
  mChain.Run(block);
  for (size_t i = 0; i < input.mLeft.size(); ++i) {
    ASSERT_EQ(input.mLeft[i] * 2.0f, block.mLeft[i]) << i;
    ASSERT_EQ(input.mRight[i] * 2.0f, block.mRight[i]) << i;
  }

  // Ratio 3 and gain 1 once the smoothed level is above 8384: 20000 and
  // -20000 become 8384 + 11616 / 3.
  SetFromGui(*mpModel->mpRatio, 3.0f);
  SetFromGui(*mpModel->mpGain, 1.0f);
  // The shaper acts on a smoothed copy of the level, which trails the level itself. With attack 4
  // the level climbs fast, from 8384 to about 9407 in its first frame, and the 40960 frames here
  // give the smoothed copy time to pass the threshold as well.
  for (int round = 0; round < 40; ++round) {
    TBlock loud(1024, 20000.0f);
    mChain.Run(loud);
  }
  EXPECT_GT(dsp.mChannels[0].mLevel, 16383.0f);
  TBlock pair(2, 20000.0f);
  // Opposite signs show that the shaping works on the magnitude and puts the sign back afterwards.
  pair.mRight = {-20000.0f, -20000.0f};
  mChain.Run(pair);
  EXPECT_EQ(12256.0f, pair.mLeft[1]);
  EXPECT_EQ(-12256.0f, pair.mRight[1]);
}

// Feeds constant samples and watches the raw level, not the smoothed one. The steps depend on
// their order: the loud one first lifts the level, and each later step is compared with what the
// one before it left.
TEST_F(ShaperDspDevice, TheFollowerMovesOnlyWhereItShould) {
  TShaperDspDevice& dsp = Build();
  const auto level = [&] { return dsp.mChannels[0].mLevel; };
  struct TStep {
    const char* mName;
    float mSample;
    int mDirection;
  };
  // Above the threshold it grows; between 10 and the threshold it falls;
  // at the threshold, at 10 and below, and in silence it stays.
  const std::vector<TStep> steps = {{"loud", 9000.0f, 1},   {"at threshold", 8384.0f, 0},
                                    {"quiet", 5000.0f, -1}, {"ten", 10.0f, 0},
                                    {"silence", 0.0f, 0},   {"negative loud", -9000.0f, 1}};
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.mName);
    const float before = level();
    TBlock block(64, step.mSample);
    mChain.Run(block);
    if (step.mDirection > 0) {
      EXPECT_GT(level(), before);
    } else if (step.mDirection < 0) {
      EXPECT_LT(level(), before);
    } else {
      EXPECT_EQ(before, level());
    }
  }
  // It stops at 16384.
  for (int round = 0; round < 400; ++round) {
    // Growth shrinks with the distance to 16384, so the level creeps up to that ceiling. Many
    // blocks are needed to bring it above 16383, and the limit is checked after each of them.
    TBlock block(256, 30000.0f);
    mChain.Run(block);
    ASSERT_LE(level(), 16384.0f) << round;
  }
  EXPECT_GT(level(), 16383.0f);
  // Reset puts the level back to its starting value of 8384, not to zero.
  dsp.Reset();
  EXPECT_EQ(8384.0f, level());
}

// An attack, release or ratio below 1 from a document or chunk divides by
// zero: the audio side takes 1 for each.
TEST_F(ShaperDspDevice, TimesAndRatioBelowOneStayFinite) {
  // These values are set before Build, so they test what the device takes over at its start. A
  // release of -20 would turn the falling factor 1 - 1 / release into 1.05, and the level would
  // grow where it should fall.
  SetFromLegacyChunkUnclamped(*mpModel->mpAttack, 0.0f);
  SetFromLegacyChunkUnclamped(*mpModel->mpRelease, -20.0f);
  SetFromLegacyChunkUnclamped(*mpModel->mpRatio, 0.0f);
  TShaperDspDevice& dsp = Build();
  EXPECT_EQ(1, dsp.mAttack);
  EXPECT_EQ(1, dsp.mRelease);
  EXPECT_EQ(1.0f, dsp.mRatio);
  for (unsigned round = 0; round < 4; ++round) {
    TBlock block = RandomBlock(256, 90 + round);
    mChain.Run(block);
    for (size_t i = 0; i < block.mLeft.size(); ++i) {
      ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i])) << i;
    }
  }
  // The same limit must hold for a change that reaches a device already built. DrainAudioRole has
  // to come first, since the audio side takes the new value there.
  SetFromLegacyChunkUnclamped(*mpModel->mpRatio, 0.25f);
  DeviceRig::DrainAudioRole();
  EXPECT_EQ(1.0f, dsp.mRatio);
}

// ---- Gate

using GateDspDevice = TimeDynamicsDsp<TGateDevice, TGateDspDevice>;

// Checks the numbers derived from an untouched model. The hold is counted in frames: 882 is 20 ms
// at 44100 Hz. The attack and release values are per-frame weights of the old envelope, so the one
// nearer 1 moves more slowly.
TEST_F(GateDspDevice, CoefficientsAt44100) {
  TGateDspDevice& dsp = Build();
  const TGateCoefficients c = dsp.Coefficients();
  EXPECT_EQ(882, c.mHold);
  EXPECT_NEAR(0.97933f, c.mAttack, 5e-6f);
  EXPECT_NEAR(0.99948f, c.mRelease, 5e-6f);
  EXPECT_NEAR(259.67f, c.mThreshold, 0.01f);
  EXPECT_EQ(0, dsp.GateMode());
}

// A loud burst on the left passes at full gain, holds, then closes; the
// quiet right channel is gated to the floor on its own envelope.
TEST_F(GateDspDevice, ChannelsFollowTheirOwnEnvelopesFrameByFrame) {
  mpModel->mpGatedVolume->SetValue(0.1f);
  TGateDspDevice& dsp = Build();
  const TGateCoefficients c = dsp.Coefficients();
  // The reference is given the device's own coefficients, so this test covers the recurrence
  // alone; CoefficientsAt44100 checks the coefficients.
  TGateReference left{c.mAttack, c.mRelease, c.mThreshold, c.mHold, 0.1f};
  TGateReference right = left;
  const int32_t burst = 4410;
  const int32_t total = 22050;
  std::vector<float> inLeft(static_cast<size_t>(total));
  std::vector<float> inRight(static_cast<size_t>(total));
  for (int32_t i = 0; i < total; ++i) {
    // The left channel is a 1000 Hz sine whose height drops from 10000 to 100 when the burst ends;
    // the right one stays at 100 and 700 Hz. A height of 100 lies below the threshold of about
    // 259.67, so it cannot open the gate.
    const double phase = 2.0 * 3.141592653589793 * 1000.0 * double(i) / 44100.0;
    inLeft[size_t(i)] = float((i < burst ? 10000.0 : 100.0) * std::sin(phase));
    inRight[size_t(i)] = float(100.0 * std::sin(phase * 0.7));
  }
  // 22050 frames are exactly 90 blocks of 245, so the copies stay inside the inputs, and the burst
  // ends on a block boundary after 18 of them.
  for (int32_t start = 0; start < total; start += 245) {
    TBlock block(245);
    std::copy_n(inLeft.begin() + start, 245, block.mLeft.begin());
    std::copy_n(inRight.begin() + start, 245, block.mRight.begin());
    mChain.Run(block);
    for (int32_t i = 0; i < 245; ++i) {
      ASSERT_EQ(left.Tick(inLeft[size_t(start + i)]), block.mLeft[size_t(i)]) << start + i;
      ASSERT_EQ(right.Tick(inRight[size_t(start + i)]), block.mRight[size_t(i)]) << start + i;
    }
  }
  // Through the burst the left gain is whole once the follower has risen.
  for (int32_t i = 1000; i < burst; ++i) ASSERT_EQ(1.0f, left.mGains[size_t(i)]) << i;
  // The last frame above the follower starts 882 frames of hold, with the
  // gain still whole; then the follower falls with the release.
  int32_t lastRise = 0;
  // Finds the last frame on which the envelope rose. It has to lie just before the end of the
  // burst, because the rectified 1000 Hz sine peaks about every 22 frames and the samples of
  // height 100 that follow are far below the envelope.
  for (int32_t i = 1; i < burst + 100; ++i) {
    if (left.mEnvelopes[size_t(i)] > left.mEnvelopes[size_t(i - 1)]) lastRise = i;
  }
  ASSERT_GT(lastRise, burst - 50);
  ASSERT_LT(lastRise, burst);
  for (int32_t i = lastRise + 1; i <= lastRise + 882; ++i) {
    ASSERT_EQ(left.mEnvelopes[size_t(lastRise)], left.mEnvelopes[size_t(i)]) << i;
    ASSERT_EQ(1.0f, left.mGains[size_t(i)]) << i;
  }
  // Each held frame uses up one count, so 882 frames stay level and the 883rd is the first to
  // fall.
  EXPECT_LT(left.mEnvelopes[size_t(lastRise + 883)], left.mEnvelopes[size_t(lastRise)]);
  // Closed, it glides to the floor by a 32nd of the distance per frame.
  int32_t closed = lastRise + 883;
  while (closed < total && left.mEnvelopes[size_t(closed)] > c.mThreshold) ++closed;
  // Leaves room for the ten frames examined next, and fails if the envelope did not reach the
  // threshold within the input.
  ASSERT_LT(closed + 10, total);
  // The gain already moves on the frame that closes the gate, from 1 to 0.1 + 0.9 * 31 / 32 =
  // 0.971875. The ratios are therefore taken from the frame after it.
  for (int32_t i = closed + 1; i < closed + 10; ++i) {
    EXPECT_NEAR((left.mGains[size_t(i)] - 0.1f) / (left.mGains[size_t(i - 1)] - 0.1f),
                31.0f / 32.0f, 1e-4f)
        << i;
  }
  EXPECT_NEAR(0.1f, left.mGains.back(), 1e-6f);
  EXPECT_NEAR(0.1f, right.mGains[size_t(burst)], 1e-6f);
  // The device's envelopes must end where the references' do, so the state kept for the next block
  // agrees as well as the sound.
  EXPECT_EQ(left.mEnvelope, dsp.mChannels[0].mEnvelope);
  EXPECT_EQ(right.mEnvelope, dsp.mChannels[1].mEnvelope);
}

// After Reset the envelope is 1 and nothing is held. The first silent frame makes it 1 * release,
// which is below 1, and from there it no longer falls. A hold left over from the loud block would
// delay that step.
TEST_F(GateDspDevice, SilenceAfterResetStepsTheFollowerOnce) {
  TGateDspDevice& dsp = Build();
  TBlock loud = RandomBlock(256, 5);
  mChain.Run(loud);
  dsp.Reset();
  const float release = dsp.Coefficients().mRelease;
  for (int round = 0; round < 20; ++round) {
    TBlock silence(256);
    mChain.Run(silence);
    EXPECT_EQ(release, dsp.mChannels[0].mEnvelope) << round;
    EXPECT_EQ(release, dsp.mChannels[1].mEnvelope) << round;
  }
  // The gain has glided to the floor 0.
  EXPECT_LT(dsp.mChannels[0].mGain.mCurrent, 1e-3f);
  EXPECT_EQ(0.0f, dsp.mChannels[0].mGain.mTarget);
}

// ---- Comb Filter

using CombDspDevice = TimeDynamicsDsp<TCombDevice, TCombDspDevice>;

// Checks the helper functions that turn parameters into delay, loop gain and ramp step, then that
// the built device uses them.
TEST_F(CombDspDevice, DelaysGainsAndInertiaSteps) {
  struct TDelayCase {
    float mFrequency;
    int32_t mRate;
    float mDelay;
  };
  // Frequency 0 gives rate / 20 frames: 2205 at 44100 and 2400 at 48000. At 400000 that would be
  // 20000, more than the ring can hold, so the result stops at 16383.
  for (const TDelayCase& test : std::vector<TDelayCase>{{0.0f, 44100, 2205.0f},
                                                        {1.0f, 44100, 4.0f},
                                                        {0.0f, 48000, 2400.0f},
                                                        // The ring limits the lowest notes.
                                                        {0.0f, 400000, 16383.0f}}) {
    EXPECT_EQ(test.mDelay, CombDelayFrames(test.mFrequency, test.mRate)) << test.mRate;
  }
  EXPECT_NEAR(234.5f, CombDelayFrames(0.2f, 44100), 0.1f);
  // The loop gain falls as the tuning rises, from a factor of 0.9912 at 0.2 to 0.78 at 1, so it
  // depends on the frequency as well as the feedback.
  EXPECT_NEAR(0.9912f * 0.92f, CombLoopGain(0.2f, 0.92f), 1e-6f);
  EXPECT_NEAR(0.78f * 0.92f, CombLoopGain(1.0f, 0.92f), 1e-6f);
  EXPECT_EQ(1.0f / 64.0f, CombInertiaStep(1.0f / 64.0f));
  EXPECT_EQ(1.0f / 16384.0f, CombInertiaStep(1.0f / 16384.0f));
  // Between the two values that map to themselves the step is not proportional: 1/128 gives about
  // 0.00104, not 0.0078.
  EXPECT_NEAR(1.0f / 64.0f / 16.0f + 1.0f / 16384.0f, CombInertiaStep(1.0f / 128.0f), 1e-9f);

  SetFromGui(*mpModel->mpFeedback, 1.0f);
  TCombDspDevice& dsp = Build();
  EXPECT_EQ(0.92f, dsp.mFeedback.mTarget);
  EXPECT_EQ(1.0f / 64.0f, dsp.mFrequency.mStep);
}

// Peaks at the multiples of rate / delay with the comb's height 1 / (1 - t)
// of z^-d / (1 - t z^-d); troughs half way at 1 / (1 + t).
TEST_F(CombDspDevice, ResponsePeaksAtTheMultiplesOfItsTuning) {
  mpModel->mpFeedback->SetValue(1.0f);
  TCombDspDevice& dsp = Build();
  // Here t is about 0.9119, which puts the peaks near 21.1 dB and the troughs near -5.6 dB.
  const double t = double(CombLoopGain(0.2f, 0.92f));
  const double fundamental = 44100.0 / double(CombDelayFrames(0.2f, 44100));
  EXPECT_NEAR(188.06, fundamental, 0.01);
  for (int k = 1; k <= 5; ++k) {
    for (const auto& [frequency, height] : {std::pair{fundamental * k, 1.0 / (1.0 - t)},
                                            std::pair{fundamental * (k + 0.5), 1.0 / (1.0 + t)}}) {
      SCOPED_TRACE(frequency);
      // Empties the comb before each frequency, since the ringing of the last sine would add to
      // the next measurement.
      dsp.Reset();
      const double gain = DspTest::SineGain(
          [&](float* buffer, int32_t frames) {
            for (int32_t done = 0; done < frames; done += 256) {
              // The last piece may be shorter than 256 frames. Both channels get the same signal,
              // but only the left one is handed back and measured.
              TBlock block(std::min(256, frames - done));
              std::copy_n(buffer + done, block.Frames(), block.mLeft.begin());
              std::copy_n(buffer + done, block.Frames(), block.mRight.begin());
              mChain.Run(block);
              std::copy(block.mLeft.begin(), block.mLeft.end(), buffer + done);
            }
          },
          frequency, 44100.0, 22050, 44100);
      EXPECT_NEAR(20.0 * std::log10(height), 20.0 * std::log10(gain), 0.2);
    }
  }
}

// Drives device and reference through the same parameter changes, including a repeated setting and
// a negative feedback, and compares sound and delay after each block.
TEST_F(CombDspDevice, GlidesFrequencyAndFeedbackAcrossBlocks) {
  mpModel->mpInertia->SetValue(1.0f / 512.0f);
  mpModel->mpDryOut->SetValue(0.5f);
  TCombDspDevice& dsp = Build();
  TCombReference reference;
  reference.mDry = 0.5f;
  for (TRampable<float>* pRamp : {&reference.mFrequency, &reference.mFeedback}) {
    pRamp->SetStep(CombInertiaStep(1.0f / 512.0f));
  }
  // The ramps start settled on the model's defaults, a frequency of 0.2 and a feedback of 0.75,
  // which the device scales to 0.75 * 0.92 = 0.69.
  reference.mFrequency.SetCurrentAndTarget(0.2f);
  reference.mFeedback.SetCurrentAndTarget(0.75f * 0.92f);
  struct TChange {
    float mFrequency;
    float mFeedback;
  };
  const std::vector<TChange> changes = {{0.2f, 0.75f}, {0.6f, 0.75f}, {0.6f, -0.9f},
                                        {0.05f, 0.3f}, {0.05f, 0.3f}, {0.9f, 1.0f}};
  unsigned seed = 300;
  for (const TChange& change : changes) {
    SetFromGui(*mpModel->mpFrequency, change.mFrequency);
    SetFromGui(*mpModel->mpFeedback, change.mFeedback);
    reference.mFrequency.SetTarget(change.mFrequency);
    reference.mFeedback.SetTarget(change.mFeedback * 0.92f);
    for (int round = 0; round < 3; ++round) {
      // Lengths of 200, 217 and 234 frames matter because the delay's glide is spread over the
      // block, so its slope depends on the length.
      TBlock block = RandomBlock(200 + 17 * round, ++seed);
      TBlock expected = block;
      mChain.Run(block);
      reference.Process(expected);
      ASSERT_TRUE(SameBits(expected.mLeft, block.mLeft)) << seed;
      ASSERT_TRUE(SameBits(expected.mRight, block.mRight)) << seed;
      // The next block glides on from this delay, so a difference here would be heard one block
      // later.
      EXPECT_EQ(reference.mPrevious, dsp.mPreviousDelay);
    }
  }
}

// It rings on after its input stops, and keeps running while it does; put
// to sleep, its frequency and feedback glide on.
TEST_F(CombDspDevice, RingsOnAndGlidesWhileAsleep) {
  mpModel->mpFeedback->SetValue(1.0f);
  TCombDspDevice& dsp = Build();
  TBlock impulse(256);
  impulse.mLeft[0] = 20000.0f;
  mChain.Run(impulse);
  float late = 0.0f;
  for (int block = 0; block < 100; ++block) {
    TBlock silence(256);
    mChain.Run(silence, false);
    // Samples one frame per block and keeps the largest, enough to show that the ringing is still
    // above the 2.5 limit somewhere in the silence.
    late = std::max(late, std::fabs(silence.mLeft[0]));
  }
  EXPECT_TRUE(dsp.IsRunning());
  EXPECT_GT(late, 2.5f);
  // Silent and asleep after its tail and two seconds more.
  for (int block = 0; block < 3000 && dsp.IsRunning(); ++block) {
    TBlock silence(256);
    mChain.Run(silence, false);
  }
  ASSERT_FALSE(dsp.IsRunning());

  // The new inertia is delivered before the frequency changes, so the glide runs with the smaller
  // step from its first frame.
  mpModel->mpInertia->SetValue(1.0f / 4096.0f);
  DeviceRig::DrainAudioRole();
  SetFromGui(*mpModel->mpFrequency, 0.9f);
  // This copy already has the new target and step but has not advanced. Stepping it 256 times by
  // hand then gives the value the device must reach in one idle block of the same length.
  TRampable<float> expected = dsp.mFrequency;
  const float before = dsp.mFrequency.mCurrent;
  EXPECT_TRUE(dsp.WantsIdleProcessing());
  TBlock idle(256);
  mChain.Run(idle, false);
  for (int i = 0; i < 256; ++i) expected.Advance(expected.mStep);
  // Gliding on is no reason to wake up: the ramp moves while the device stays stopped.
  EXPECT_FALSE(dsp.IsRunning());
  EXPECT_GT(dsp.mFrequency.mCurrent, before);
  EXPECT_EQ(expected.mCurrent, dsp.mFrequency.mCurrent);
}

// ---- all four at once

// With every parameter moving, processing and taking the changes
// allocate nothing, lock nothing and make no system call.
TEST_F(CombDspDevice, TheFourStayRealtimeWhileEverythingMoves) {
  // The comb comes first in the chain, followed by reverb, shaper and gate. Devices and blocks are
  // made before the counted rounds begin, so setting up does not count as an allocation.
  Build();
  TPtr<TReverb2Device> reverb(new TReverb2Device());
  TPtr<TReverb2DspDevice> reverbDsp(new TReverb2DspDevice(reverb.Get()));
  mChain.Add(reverbDsp.Get());
  TPtr<TShaperDevice> shaper(new TShaperDevice());
  TPtr<TShaperDspDevice> shaperDsp(new TShaperDspDevice(shaper.Get()));
  mChain.Add(shaperDsp.Get());
  TPtr<TGateDevice> gate(new TGateDevice());
  TPtr<TGateDspDevice> gateDsp(new TGateDspDevice(gate.Get()));
  mChain.Add(gateDsp.Get());
  const TBlock input = RandomBlock(256, 11);
  TBlock block = input;
  DeviceRig::ExpectRealtime(DeviceRig::CountRealtimeRounds(
      300,
      [&](int round) {
        // Runs through 0, 0.1 .. 0.9 and starts over, so every tenth round takes each parameter
        // back in one large jump.
        const float x = float(round % 10) / 10.0f;
        mpModel->mpFrequency->SetValue(x);
        mpModel->mpFeedback->SetValue(1.0f - 2.0f * x);
        mpModel->mpInertia->SetValue(round % 2 ? 1.0f / 64.0f : 1.0f / 2048.0f);
        mpModel->mpWetOut->SetValue(x);
        mpModel->mpDryOut->SetValue(1.0f - x);
        reverb->mpReverbTime->SetValue(1.0f + 98.0f * x);
        reverb->mpLPFilter->SetValue(10.0f + 4989.0f * x);
        reverb->mpPreDelay->SetValue(249.0f * x);
        reverb->mpDryMix->SetValue(x);
        reverb->mpSend->SetValue(1.0f - x);
        shaper->mpThreshold->SetValue(1.0f + 16000.0f * x);
        shaper->mpRatio->SetValue(1.0f + 15.0f * x);
        shaper->mpAttack->SetValue(4.0f + 8000.0f * x);
        shaper->mpRelease->SetValue(1323.0f + 100000.0f * x);
        shaper->mpGain->SetValue(4.0f * x);
        gate->mpThreshold->SetValue(x);
        gate->mpAttackInMs->SetValue(1.0f + 199.0f * x);
        gate->mpHoldInMs->SetValue(250.0f * x);
        gate->mpReleaseInMs->SetValue(5.0f + 1495.0f * x);
        gate->mpGatedVolume->SetValue(x);
      },
      [&](int round) {
        // Copies into vectors that already have the right size, which needs no allocation and
        // keeps the output from being fed back as input.
        std::copy(input.mLeft.begin(), input.mLeft.end(), block.mLeft.begin());
        std::copy(input.mRight.begin(), input.mRight.end(), block.mRight.begin());
        // Every thirteenth round, starting with round 0, passes false, so that path is counted
        // too.
        mChain.Run(block, round % 13 != 0);
      }));
  for (size_t i = 0; i < block.mLeft.size(); ++i) {
    ASSERT_TRUE(std::isfinite(block.mLeft[i]) && std::isfinite(block.mRight[i])) << i;
  }
}

}  // namespace

}  // namespace velmora
