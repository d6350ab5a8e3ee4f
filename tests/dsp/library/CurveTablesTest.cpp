#include <gtest/gtest.h>

#include <cmath>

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
  EXPECT_EQ(ExpCurveLookup(0.0), 0.0);
  EXPECT_EQ(LogCurveLookup(0.0), 0.0);
  EXPECT_EQ(ExpCurveLookup(1.0), 1.0);
  EXPECT_EQ(LogCurveLookup(1.0), 1.0);
}

TEST_F(CurveTablesTest, LookupsFollowTheirCurvesBetweenTablePoints) {
  for (double x = 0.0; x <= 1.0; x += 0.0137) {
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

TEST_F(CurveTablesTest, ScalingCurvesAtTheMiddleAndTheEnds) {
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
