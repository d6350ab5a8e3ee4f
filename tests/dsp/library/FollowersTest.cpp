/*
 * Checks smoothing coefficients against known decays and steps a follower by hand to see its rise,
 * fall and floor.
 */
#include <gtest/gtest.h>

#include "dsp/library/Followers.h"

namespace velmora {

namespace {

TEST(TimeConstantTest, ModesGiveTheirCoefficients) {
  // 1000 ms at 1000 Hz is 1000 samples: mode 1 falls to a hundredth over them, exp(ln 0.01 /
  // 1000), and mode 0 to 1/e, exp(-1 / 1000).
  TTimeConstant oneHundredth(1, 1000.0, 1000.0);
  EXPECT_NEAR(oneHundredth.Coefficient(), 0.99541, 5e-6);
  TTimeConstant timeConstant(0, 1000.0, 1000.0);
  EXPECT_NEAR(timeConstant.Coefficient(), 0.99900, 5e-6);
  timeConstant.SetSampleRate(2000.0);
  EXPECT_NEAR(timeConstant.Coefficient(), 0.99950, 5e-6);
  timeConstant.SetTime(500.0);
  EXPECT_NEAR(timeConstant.Coefficient(), 0.99900, 5e-6);
}

TEST(AttackReleaseFollowerTest, DefaultAttackAndTheReleaseFloor) {
  TAttackReleaseFollower follower;
  EXPECT_NEAR(follower.mAttack, 0.97758, 5e-6);
  // From 0, one step covers 1 - mAttack of the way to the input.
  follower.Next(1.0);
  EXPECT_NEAR(follower.mValue, 1.0 - 0.97758, 5e-6);
  follower.SetValue(0.5);
  follower.Next(0.0);
  EXPECT_LT(follower.mValue, 0.5);
  EXPECT_LT(follower.mSmoothed, 0.5);
  // At or below the floor the value no longer falls.
  follower.SetValue(0.00001);
  for (int n = 0; n < 100; ++n) follower.Next(0.0);
  EXPECT_EQ(follower.mValue, 0.00001);
}

}  // namespace

}  // namespace velmora
