/*
 * Checks the sine tables and FastSin, the gain and decibel conversions, and the rounding of
 * ratios. The sine tests share a fixture that fills the lookup tables first; the others need no
 * set-up. Expected values come from the standard math functions or from constants worked out by
 * hand. Exact comparison is kept for values that must come out bit for bit, such as unity gain and
 * the silence floor.
 */
#include "foundation/math/Numeric.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora {

namespace {

class NumericTables : public ::testing::Test {
 protected:
  // Runs once before the first test of this suite. A test that reads the tables belongs in this
  // fixture.
  static void SetUpTestSuite() { InitFastSinCosTables(); }
};

TEST_F(NumericTables, TablesHoldSineAndCosineOfTheirSteps) {
  const TSinCos* coarse = CoarseSinCosTable();
  const TSinCos* fine = FineSinCosTable();
  // Index 1024 is a whole turn of the coarse table, so that table needs at least 1025 entries. In
  // the fine table the same index is only about 0.006 radians.
  for (int k : {0, 1, 256, 512, 768, 1023, 1024}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(coarse[k].mSin, static_cast<float>(std::sin(k * 2 * M_PI / 1024)));
    EXPECT_EQ(coarse[k].mCos, static_cast<float>(std::cos(k * 2 * M_PI / 1024)));
    EXPECT_EQ(fine[k].mSin, static_cast<float>(std::sin(k * 2 * M_PI / 1048576)));
    EXPECT_EQ(fine[k].mCos, static_cast<float>(std::cos(k * 2 * M_PI / 1048576)));
  }
  EXPECT_EQ(coarse[256].mSin, 1.0f);
  EXPECT_EQ(coarse[0].mCos, 1.0f);
}

TEST_F(NumericTables, FastSinFollowsTheSineWithinItsResolution) {
  struct TCase {
    double mPhase;
    double mExpected;
  } const cases[] = {
      {0.0, 0.0},          {M_PI / 2, 1.0},      {M_PI, 0.0},          {3 * M_PI / 2, -1.0},
      {-M_PI / 2, -1.0},   {-0.1, std::sin(-0.1)}, {-7.0, std::sin(-7.0)},
      {2 * M_PI + 1.0, std::sin(1.0)}, {100.0, std::sin(100.0)},
      {1e6, std::sin(1e6)},  // beyond the 32-bit step range
  };
  // 2 pi / 2^20 of phase truncation plus float rounding.
  const double tolerance = 2 * M_PI / 1048576 + 1e-6;
  for (const TCase& c : cases) EXPECT_NEAR(FastSin(c.mPhase), c.mExpected, tolerance) << c.mPhase;

  // The odd step makes phases fall at varying places between table entries, over about three turns
  // on each side of zero.
  for (double phase = -20.0; phase < 20.0; phase += 0.0137)
    ASSERT_NEAR(FastSin(phase), std::sin(phase), tolerance) << phase;
  // NaN has no table index and must give 0.
  EXPECT_EQ(FastSin(std::nan("")), 0.0);
}

TEST(Decibels, ConversionsAndTheirFloor) {
  struct TCase {
    float mGain;
    float mDb;
  } const toDb[] = {{1.0f, 0.0f}, {2.0f, 6.0206f}, {0.5f, -6.0206f}, {10.0f, 20.0f},
                    {1e-12f, -200.0f}, {0.0f, -200.0f}, {-1.0f, -200.0f}};
  // A gain of 1e-12 would be -240 dB, but the result stops at -200, as it does for zero and
  // negative gains.
  for (const TCase& c : toDb) EXPECT_NEAR(LinearToDb(c.mGain), c.mDb, 1e-4) << c.mGain;
  EXPECT_EQ(LinearToDb(1.0f), 0.0f);

  const TCase toGain[] = {{1.0f, 0.0f}, {1.9953f, 6.0f}, {0.0f, -200.0f}, {0.0f, -300.0f},
                          {0.1f, -20.0f}};
  for (const TCase& c : toGain) EXPECT_NEAR(DbToLinear(c.mDb), c.mGain, 1e-4) << c.mDb;
  EXPECT_EQ(DbToLinear(0.0f), 1.0f);
  // The floor itself counts as silence: -200 dB gives exactly 0, while -199.9 dB still gives about
  // 1e-10.
  EXPECT_EQ(DbToLinear(-200.0f), 0.0f);
  EXPECT_GT(DbToLinear(-199.9f), 0.0f);
}

TEST(Decibels, RangeMappingMovesLinearlyInGain) {
  const TRange<float> control{0.0f, 1.0f};
  struct TCase {
    TRange<float> mDb;
    // A lower bound under the floor is lifted to it, so -300 is expected as -200.
    float mAtMinimum;
  } const cases[] = {{{-60.0f, 6.0f}, -60.0f}, {{-200.0f, 0.0f}, -200.0f}, {{-300.0f, 12.0f}, -200.0f}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mDb.mMin);
    EXPECT_NEAR(RangeToDbByGain(0.0f, control, c.mDb), c.mAtMinimum, 1e-3);
    EXPECT_NEAR(RangeToDbByGain(1.0f, control, c.mDb), c.mDb.mMax, 1e-3);
    // Between the ends the gain is interpolated, not the decibels. For -60 to 6 dB, 0.5 gives a
    // gain near 0.998, so about -0.02 dB and not -27.
    for (float x : {0.1f, 0.5f, 0.9f}) {
      const float db = RangeToDbByGain(x, control, c.mDb);
      EXPECT_NEAR(DbToRangeByGain(db, control, c.mDb), x, 1e-4) << x;
    }
  }
  // Halfway in gain between 0 and 1: -6.02 dB.
  EXPECT_NEAR(RangeToDbByGain(0.5f, control, {-200.0f, 0.0f}), -6.0206f, 1e-3);
  // Another control range.
  EXPECT_NEAR(RangeToDbByGain(64.0f, {0.0f, 128.0f}, {-200.0f, 0.0f}), -6.0206f, 1e-3);
}

TEST(Ratio, RoundsHalvesUpwards) {
  TRatio ratio{0, 0};
  InitRatio8By1(ratio);
  EXPECT_EQ(ratio.mNumerator, 8);
  EXPECT_EQ(ratio.mDenominator, 1);
  struct TCase {
    int mNumerator;
    int mDenominator;
    int mRounded;
  } const cases[] = {{8, 1, 8}, {7, 2, 4}, {-7, 2, -3}, {5, 3, 2}, {-5, 3, -2}, {1, 3, 0}, {0, 5, 0}};
  // Halves go towards positive infinity: 7/2 gives 4 and -7/2 gives -3. Other values go to the
  // nearest integer, so -5/3 gives -2.
  for (const TCase& c : cases)
    EXPECT_EQ(RoundRatioToInt({c.mNumerator, c.mDenominator}), c.mRounded)
        << c.mNumerator << "/" << c.mDenominator;
}

}  // namespace

}  // namespace velmora
