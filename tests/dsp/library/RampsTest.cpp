/*
 * Checks linear ramps, which move by a constant increment for a whole number of steps and then sit
 * exactly on the target. A target comes either with a step count or with -1, which derives the
 * count from the ramp's speed, scaled by a sample rate factor of 44100 / rate. That factor belongs
 * to the instance the calling thread works for, so the tests also switch instance contexts and
 * threads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "dsp/library/Ramps.h"
#include "foundation/threads/InstanceGlobals.h"

namespace velmora {

namespace {

// Restores the factor of threads without an instance (the tests' own) so
// tests do not leak their rate.
class LinearRampable : public ::testing::Test {
protected:
  void TearDown() override { SetDspSampleRateFactor(44100); }
};

TEST_F(LinearRampable, ANewRampRestsAtZeroAndGlidesAHundredthAStep) {
  TLinearRampable<float> ramp;
  ramp.Advance();
  EXPECT_EQ(ramp.mValue, 0.0f);
  EXPECT_FALSE(ramp.IsRamping());
  // Without a speed of its own, a glide at 44.1 kHz takes 50 steps to 0.5.
  ramp.SetTarget(0.5f, -1);
  ramp.Advance();
  EXPECT_FLOAT_EQ(ramp.mValue, 0.01f);
  int steps = 1;
  // The count starts at 1 for the Advance above, and the limit of 100 ends the loop if the ramp
  // never settles.
  for (; ramp.IsRamping() && steps < 100; ++steps) ramp.Advance();
  EXPECT_EQ(ramp.mValue, 0.5f);
  EXPECT_NEAR(steps, 50, 1);
}

TEST_F(LinearRampable, TargetEqualToValueStaysSettled) {
  // No distance means no steps, whether the count is derived, zero or explicit; a leftover count
  // would report a ramp that goes nowhere.
  for (int32_t steps : {-1, 0, 1, 50}) {
    TLinearRampable<float> ramp;
    ramp.SnapTo(0.25f);
    ramp.SetTarget(0.25f, steps);
    EXPECT_EQ(ramp.mRemainingSteps, 0) << steps;
    EXPECT_EQ(ramp.mValue, 0.25f) << steps;
  }
}

TEST_F(LinearRampable, CountedRampArrivesExactlyAfterItsSteps) {
  TLinearRampable<float> ramp;
  ramp.SetTarget(0.3f, 1);
  ramp.Advance();
  EXPECT_EQ(ramp.mValue, 0.3f);
  EXPECT_FALSE(ramp.IsRamping());

  ramp.SnapTo(0.0f);
  ramp.SetTarget(1.0f, 100);
  EXPECT_FLOAT_EQ(ramp.mStepSize, 0.01f);
  for (int i = 0; i < 99; ++i) ramp.Advance();
  EXPECT_TRUE(ramp.IsRamping());
  // Ninety-nine additions gather rounding error, hence the tolerance; the last step lands on 1.0
  // itself, and a further Advance must not overshoot.
  EXPECT_NEAR(ramp.mValue, 0.99f, 1e-5f);
  ramp.Advance();
  EXPECT_EQ(ramp.mValue, 1.0f);
  ramp.Advance();
  EXPECT_EQ(ramp.mValue, 1.0f);

  // A later speed ramp runs back at the counted ramp's speed.
  ramp.SetTarget(0.0f, -1);
  EXPECT_FLOAT_EQ(ramp.mIncrement, -0.01f);
  EXPECT_EQ(ramp.mRemainingSteps, 100);
}

TEST_F(LinearRampable, SpeedRampTruncatesItsCountAndLandsOnTheTarget) {
  TLinearRampable<float> ramp;
  ramp.SetTarget(0.035f, -1);
  // 0.035 / 0.01 is 3.5, cut to 3. Plain adding would end at 0.03, so the third step has to land
  // on the target.
  EXPECT_EQ(ramp.mRemainingSteps, 3);
  for (int i = 0; i < 3; ++i) ramp.Advance();
  EXPECT_EQ(ramp.mValue, 0.035f);

  // A distance below one increment jumps at once.
  ramp.SetTarget(0.04f, -1);
  EXPECT_EQ(ramp.mRemainingSteps, 0);
  EXPECT_EQ(ramp.mValue, 0.04f);
}

TEST_F(LinearRampable, SpeedFollowsTheSampleRateFactor) {
  SetDspSampleRateFactor(88200);
  EXPECT_EQ(DspSampleRateFactor(), 0.5f);
  TLinearRampable<float> ramp;
  ramp.SetTarget(1.0f, -1);
  EXPECT_FLOAT_EQ(ramp.mIncrement, 0.005f);
  ramp.Advance();
  EXPECT_FLOAT_EQ(ramp.mValue, 0.005f);

  // A new speed in mid-glide recounts from the present value: 0.02 * 0.5 is 0.01, and the
  // remaining 0.995 / 0.01 is cut to 99.
  ramp.SetStepSize(0.02f);
  EXPECT_FLOAT_EQ(ramp.mIncrement, 0.01f);
  EXPECT_EQ(ramp.mRemainingSteps, 99);
}

TEST_F(LinearRampable, BadRatesAndZeroSpeedsNeverStallTheRamp) {
  SetDspSampleRateFactor(48000);
  const float factor = DspSampleRateFactor();
  // A rate of zero or less has no usable factor, so the one from 48000 stays in force.
  for (int32_t rate : {0, -44100}) {
    SetDspSampleRateFactor(rate);
    EXPECT_EQ(DspSampleRateFactor(), factor) << rate;
  }
  TLinearRampable<float> ramp;
  ramp.SetStepSize(0.0f);
  // No count can be derived from a zero increment; the ramp jumps instead of waiting forever.
  ramp.SetTarget(1.0f, -1);
  EXPECT_EQ(ramp.mRemainingSteps, 0);
  EXPECT_EQ(ramp.mValue, 1.0f);
}

// Instances at different rates in one process: each thread reads the
// factor of the instance it works for, whichever set a rate last.
TEST_F(LinearRampable, EachInstanceKeepsItsOwnFactor) {
  const int32_t first = CreateInstanceGlobals();
  const int32_t second = CreateInstanceGlobals();
  const int32_t fresh = CreateInstanceGlobals();
  // Set outside any context, this rate belongs to threads without an instance, the -1 case below,
  // and must not reach the three instances.
  SetDspSampleRateFactor(22050);
  {
    TScopedInstanceContext context(first);
    SetDspSampleRateFactor(88200);
  }
  {
    TScopedInstanceContext context(second);
    SetDspSampleRateFactor(44100);
  }
  // The instance that never got a rate reads 1.0, the factor of 44100.
  const struct {
    int32_t mInstance;
    float mFactor;
  } cases[] = {{first, 0.5f}, {second, 1.0f}, {fresh, 1.0f}, {-1, 2.0f}};
  for (const auto& test : cases) {
    float onOtherThread = 0.0f;
    // A new thread starts without this thread's context, so it has to enter its own. The join
    // comes before the result is read, which keeps the two threads from racing on it.
    std::thread other([&] {
      TScopedInstanceContext context(test.mInstance);
      onOtherThread = DspSampleRateFactor();
    });
    other.join();
    EXPECT_EQ(onOtherThread, test.mFactor) << test.mInstance;
    TScopedInstanceContext context(test.mInstance);
    EXPECT_EQ(DspSampleRateFactor(), test.mFactor) << test.mInstance;
    TLinearRampable<float> ramp;
    ramp.SetTarget(1.0f, -1);
    EXPECT_FLOAT_EQ(ramp.mIncrement, 0.01f * test.mFactor) << test.mInstance;
  }
  for (int32_t instance : {fresh, second, first}) DestroyInstanceGlobals(instance);
}

TEST_F(LinearRampable, FinishSnapsThroughTheBase) {
  TLinearRampable<float> ramp;
  ramp.SetTarget(0.8f, 40);
  TRampableBase& base = ramp;
  base.Finish();
  EXPECT_EQ(ramp.mValue, 0.8f);
  EXPECT_FALSE(ramp.IsRamping());
}

}  // namespace

}  // namespace velmora
