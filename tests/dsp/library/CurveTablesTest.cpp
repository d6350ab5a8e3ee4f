/*
 * Compares the table lookups for the exponential, logarithmic and tangent curves with reference
 * numbers and with the standard math functions, and checks what they give outside their range. The
 * fixture builds the tables once, before the first test of the suite. The batch tangent is held to
 * the single lookups, and the scaling curves to their middle, their ends and their inverses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

#include "dsp/library/CurveTables.h"

namespace velmora {

namespace {

class CurveTablesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InitCurveLookupTables(); }
};

TEST_F(CurveTablesTest, LookupsMatchTheReferenceValues) {
  const double points[] = {0.0, 0.25, 0.5, 0.75, 1.0};
  const double exponential[] = {0.0, 0.021841, 0.090909, 0.309321, 1.0};
  const double logarithmic[] = {0.0, 0.705389, 0.851646, 0.938253, 1.0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(ExpCurveLookup(points[i]), exponential[i], 5e-7) << points[i];
    EXPECT_NEAR(LogCurveLookup(points[i]), logarithmic[i], 5e-7) << points[i];
  }
  // The ends must be exact, not just within the tolerance above.
  EXPECT_EQ(ExpCurveLookup(0.0), 0.0);
  EXPECT_EQ(LogCurveLookup(0.0), 0.0);
  EXPECT_EQ(ExpCurveLookup(1.0), 1.0);
  EXPECT_EQ(LogCurveLookup(1.0), 1.0);
}

TEST_F(CurveTablesTest, LookupsFollowTheirCurvesBetweenTablePoints) {
  for (double x = 0.0; x <= 1.0; x += 0.0137) {
    // At 0.5 the formula gives (10 - 1) / 99 = 0.090909. The logarithmic curve has the looser
    // bound: near 0 its slope is 99 / ln 100, about 21.5, and it bends sharply there.
    EXPECT_NEAR(ExpCurveLookup(x), (std::pow(100.0, x) - 1.0) / 99.0, 1e-6) << x;
    EXPECT_NEAR(LogCurveLookup(x), std::log(1.0 + 99.0 * x) / std::log(100.0), 2e-4) << x;
  }
}

TEST_F(CurveTablesTest, LookupsOutsideTheRangeGiveTheEnds) {
  EXPECT_EQ(ExpCurveLookup(-0.5), 0.0);
  EXPECT_EQ(ExpCurveLookup(7.0), 1.0);
  EXPECT_EQ(LogCurveLookup(1.0001), 1.0);
  EXPECT_EQ(LogCurveLookup(std::nan("")), 0.0);
}

// The prewarp's tangent within 1e-6 of tan relative to it over the whole
// range, on and between table points; the batch over the exponential
// curve is the two lookups; beyond the range (and NaN) the ends.
TEST_F(CurveTablesTest, TangentLookupStaysWithinItsTolerance) {
  double worst = 0.0;
  for (int i = 0; i <= 100000; ++i) {
    const double x = kTanLookupEnd * i / 100000.0;
    // The floor of 1e-12 avoids dividing by zero at x = 0, where the tangent vanishes.
    worst = std::max(worst, std::fabs(TanLookup(x) - std::tan(x)) / std::max(std::tan(x), 1e-12));
  }
  EXPECT_LT(worst, 1e-6);
  EXPECT_EQ(TanLookup(0.0), 0.0);
  EXPECT_EQ(TanLookup(-1.0), 0.0);
  EXPECT_EQ(TanLookup(std::nan("")), 0.0);
  EXPECT_NEAR(TanLookup(5.0), std::tan(kTanLookupEnd), 1e-12);

  // Four at a time and the rest one by one (within a rounding of the two
  // lookups).
  const double positions[] = {-0.5, 0.0, 0.3, 0.71, 1.0, 2.0, std::nan(""), 0.999, 0.5};
  // Nine positions make two groups of four and one left over, with out-of-range values and NaN
  // inside the groups.
  double batch[std::size(positions)];
  const double offset = 0.002, scale = 1.2, end = 1.25;
  TanOfExpCurve(positions, int32_t(std::size(positions)), offset, scale, end, batch);
  for (size_t i = 0; i < std::size(positions); ++i) {
    const double expected = TanLookup(std::min(offset + scale * ExpCurveLookup(positions[i]), end));
    // The tolerance is relative, which works because the offset keeps the expected tangent above
    // zero.
    EXPECT_NEAR(batch[i], expected, 1e-12 * expected) << positions[i];
  }
}

TEST_F(CurveTablesTest, ScalingCurvesAtTheMiddleAndTheEnds) {
  // Indexed by the curve number, so a new scaling needs its value added here or the loop reads
  // past the array.
  const float atHalf[] = {0.819249f, 0.678333f, 0.5f, 0.2f, 0.066667f};
  for (int32_t curve = 0; curve < TAudioTypes::kNumSignalScalings; ++curve) {
    EXPECT_NEAR(ApplyScalingCurve(0.5f, curve), atHalf[curve], 1e-6) << curve;
    EXPECT_NEAR(ApplyScalingCurve(0.0f, curve), 0.0f, 1e-7) << curve;
    EXPECT_NEAR(ApplyScalingCurve(1.0f, curve), 1.0f, 1e-7) << curve;
  }
  EXPECT_STREQ(TAudioTypes::kSignalScalingNames[TAudioTypes::kSignalScalingExpSlow], "Exp Slow");
}

TEST_F(CurveTablesTest, InverseScalingCurvesReturnTheValue) {
  for (int32_t curve = 0; curve < TAudioTypes::kNumSignalScalings; ++curve)
    for (float x = 0.05f; x < 1.0f; x += 0.05f)
      EXPECT_NEAR(InvertScalingCurve(ApplyScalingCurve(x, curve), curve), x, 2e-6)
          << curve << " " << x;
}

}  // namespace

}  // namespace velmora
