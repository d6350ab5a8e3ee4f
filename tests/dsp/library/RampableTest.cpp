/*
 * Checks two families of gliding values: ramps whose every step covers a fraction of the remaining
 * distance, and left/right gain pairs driven by one pan position, in a proportional and a linear
 * form. The tests set a target, advance by hand and read the public fields. A proportional glide
 * stalls just short of its target, so Finish is what lands it there; a counted linear glide
 * arrives by itself.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/library/Rampable.h"

namespace velmora {

namespace {

class Rampable : public ::testing::Test {
protected:
  void TearDown() override { SetDspSampleRateFactor(44100); }
};

TEST_F(Rampable, ConstructsAtRestOnZero) {
  TRampable<float> ramp;
  // This is 1/256, the fraction of the remaining distance that one step covers.
  EXPECT_EQ(ramp.mStep, 0.00390625f);
  EXPECT_EQ(ramp.mTarget, 0.0f);
  EXPECT_EQ(ramp.mCurrent, 0.0f);
}

TEST_F(Rampable, SetTargetSnapsOnlyWhenOneStepCannotMove) {
  TRampable<float> ramp;
  ramp.SetCurrentAndTarget(1.0f);
  ramp.SetTarget(0.0f);
  EXPECT_EQ(ramp.mCurrent, 1.0f);
  EXPECT_EQ(ramp.mTarget, 0.0f);

  // One ulp away: a step of 1/256 of it rounds back to the current value.
  ramp.SetCurrentAndTarget(1.0f);
  // The step would be 2^-31, far below half an ulp at 1.0, so without the snap the ramp could
  // never arrive.
  ramp.SetTarget(std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(ramp.mCurrent, ramp.mTarget);
}

TEST_F(Rampable, AdvanceMovesByTheScaledStepOfTheDistance) {
  TRampable<float> ramp;
  ramp.SetCurrentAndTarget(1.0f);
  ramp.SetTarget(0.0f);
  ramp.Advance(1.0f * ramp.mStep);
  EXPECT_EQ(ramp.mCurrent, 255.0f / 256.0f);
  EXPECT_FALSE(ramp.IsSettled(1.0f));
  ramp.SetTarget(0.5f);
  // Steps shrink with the distance until they no longer move the value, which leaves it short of
  // 0.5. The bound keeps a ramp that never settles from hanging the test.
  for (int i = 0; i < 20000 && !ramp.IsSettled(1.0f); ++i) ramp.Advance(ramp.mStep);
  EXPECT_TRUE(ramp.IsSettled(1.0f));
  EXPECT_NE(ramp.mCurrent, 0.5f);
  TRampableBase& base = ramp;
  base.Finish();
  EXPECT_EQ(ramp.mCurrent, 0.5f);
}

// Left is sqrt(1 - pan) and right sqrt(pan), both times root 2, so the squares add up to 2: pan
// 0.25 gives 1.2247 and 0.7071, squared 1.5 and 0.5.
TEST_F(Rampable, PanningGivesEqualPowerTargets) {
  struct Case {
    float pan;
    float left;
    float right;
  };
  const float root2 = 1.4142135f;
  const Case cases[] = {
      {0.5f, 1.0f, 1.0f},
      {0.0f, root2, 0.0f},
      {1.0f, 0.0f, root2},
      {-3.0f, root2, 0.0f},  // clamped
      {7.0f, 0.0f, root2},   // clamped
      {0.25f, std::sqrt(0.75f) * root2, std::sqrt(0.25f) * root2},
  };
  for (const Case& c : cases) {
    TPanRampable<float> pan;
    EXPECT_EQ(pan.mLeft.mCurrent, 1.0f);
    pan.SetPanningImmediately(c.pan);
    EXPECT_EQ(pan.mLeft.mTarget, c.left) << c.pan;
    EXPECT_EQ(pan.mRight.mTarget, c.right) << c.pan;
    EXPECT_EQ(pan.mLeft.mCurrent, c.left) << c.pan;
    EXPECT_EQ(pan.mRight.mCurrent, c.right) << c.pan;

    TLinearPanRampable<float> linear;
    EXPECT_EQ(linear.mRight.mValue, 1.0f);
    linear.SetPanningImmediately(c.pan);
    EXPECT_EQ(linear.mLeft.mValue, c.left) << c.pan;
    EXPECT_EQ(linear.mRight.mValue, c.right) << c.pan;
    EXPECT_FALSE(linear.mLeft.IsRamping());
  }
}

TEST_F(Rampable, PanningRampsUntilFinished) {
  TPanRampable<float> pan;
  pan.SetStep(0.5f);
  pan.SetPanning(0.0f);
  EXPECT_EQ(pan.mLeft.mCurrent, 1.0f);
  EXPECT_EQ(pan.mRight.mStep, 0.5f);
  // The same pan again changes nothing, a NaN is refused.
  pan.SetPanning(0.0f);
  pan.SetPanning(std::nanf(""));
  EXPECT_EQ(pan.mPanValue, 0.0f);
  static_cast<TRampableBase&>(pan).Finish();
  EXPECT_EQ(pan.mRight.mCurrent, 0.0f);

  TLinearPanRampable<float> linear;
  linear.SetPanning(1.0f, 10);
  EXPECT_EQ(linear.mLeft.mRemainingSteps, 10);
  for (int i = 0; i < 10; ++i) {
    linear.mLeft.Advance();
    linear.mRight.Advance();
  }
  EXPECT_EQ(linear.mLeft.mValue, 0.0f);
  EXPECT_EQ(linear.mRight.mValue, 1.4142135f);
  // A count of -1 names no length: the glide runs at the ramp's own speed and is still under way
  // until Finish.
  linear.SetPanning(0.5f, -1);
  EXPECT_TRUE(linear.mLeft.IsRamping());
  static_cast<TRampableBase&>(linear).Finish();
  EXPECT_EQ(linear.mLeft.mValue, 1.0f);
  EXPECT_FALSE(linear.mRight.IsRamping());
}

}  // namespace

}  // namespace velmora
