#include "editors/device_chain/FilterResponseGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gui/views/GuiEventTarget.h"

namespace velmora {

namespace {

// A 600 x 200 graph at (10, 20): plot 594 x 194 from (13, 23).
TFilterResponsePlot GraphPlot(float range) {
  return TFilterResponsePlot{TRect{10, 20, 600, 200}, range};
}

TEST(FilterResponseGeometryTest, GridLevelsFollowTheRange) {
  struct TCase {
    float mRange;
    std::vector<int> mLevels;
  };
  const std::vector<TCase> cases = {
      {18, {12, 6, 0, -6, -12}},
      {2, {1, 0, -1}},
      {48, {36, 24, 12, 0, -12, -24, -36}},
      {36, {24, 12, 0, -12, -24}},
      {12, {9, 6, 3, 0, -3, -6, -9}},
      {9, {6, 3, 0, -3, -6}},
      {6, {4, 2, 0, -2, -4}},
      {3, {2, 1, 0, -1, -2}},
      // broken ranges draw no lines rather than divide by zero
      {0, {}},
      {-6, {}},
      {std::numeric_limits<float>::quiet_NaN(), {}},
      {std::numeric_limits<float>::infinity(), {}},
      // stored ranges far beyond the menu's: none rather than millions
      {1e9f, {}},
      {1e30f, {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(ResponseGridLevels(c.mRange), c.mLevels) << c.mRange;
  // the largest still drawn: 1000 dB in steps of 12
  const std::vector<int> wide = ResponseGridLevels(1000.0f);
  ASSERT_EQ(wide.size(), 165u);
  EXPECT_EQ(wide.front(), 984);
}

TEST(FilterResponseGeometryTest, AxesSpanTwentyHertzToTwentyKilohertz) {
  EXPECT_FLOAT_EQ(ResponseColumnFrequency(0, 594), 20.0f);
  EXPECT_NEAR(ResponseColumnFrequency(593, 594), 20000.0f, 0.5f);
  EXPECT_NEAR(ResponseFrequencyFraction(632.456f), 0.5f, 1e-5f);
  // column frequencies and the fraction are inverse to each other
  for (int column : {1, 100, 297, 500})
    EXPECT_NEAR(ResponseFrequencyFraction(ResponseColumnFrequency(column, 594)) * 593.0f,
                static_cast<float>(column), 1e-2f);
  EXPECT_EQ(ResponseGridFrequencies().size(), 26u);
  // zero dB in the middle of a grid surface, the levels' rows symmetric
  EXPECT_EQ(ResponseGridLevelRow(0, 18, 196), 98);
  EXPECT_EQ(ResponseGridLevelRow(12, 18, 196), 196 - 163);
  EXPECT_EQ(ResponseGridLevelRow(-12, 18, 196), 196 - 32);
}

TEST(FilterResponseGeometryTest, LabelsAndRangeEntries) {
  EXPECT_EQ(ResponseFrequencyLabel(100).CString(), std::string("100"));
  EXPECT_EQ(ResponseFrequencyLabel(1000).CString(), std::string("1K"));
  EXPECT_EQ(ResponseFrequencyLabel(10000).CString(), std::string("10K"));
  EXPECT_EQ(ResponseRangeEntryText(48).CString(), std::string("-48 dB to 48 dB"));
  EXPECT_EQ(ResponseRangeEntryText(2).CString(), std::string("-2 dB to 2 dB"));
  EXPECT_EQ(ResponseMenuRanges(), (std::vector<int>{48, 36, 18, 12, 9, 6, 3, 2}));
  struct TCase {
    float mRange;
    int mChosen;
  };
  for (const TCase& c : std::vector<TCase>{
           {60, 48}, {48, 48}, {47.9f, 36}, {24, 18}, {18, 18}, {17, 12}, {2.5f, 2}, {1, 0}})
    EXPECT_EQ(ResponseChosenMenuRange(c.mRange), c.mChosen) << c.mRange;
}

TEST(FilterResponseGeometryTest, HandlesSitOnTheirFrequencyAndGain) {
  const TFilterResponsePlot plot = GraphPlot(18);
  // 20 Hz at 0 dB: the left edge, halfway up (194 rows: 97 above the bottom)
  EXPECT_EQ(ResponseHandlePosition(plot, 20, 0), (TPoint{13, 20 + 200 - 3 - 97}));
  EXPECT_EQ(ResponseHandlePosition(plot, 20000, 18), (TPoint{13 + 594, 20 + 200 - 3 - 194}));
  EXPECT_EQ(ResponseHandlePosition(plot, 20000, -18), (TPoint{13 + 594, 217}));
  // a NaN gain puts the handle at the bottom rather than into undefined casts
  EXPECT_EQ(ResponseHandlePosition(plot, 20, std::numeric_limits<float>::quiet_NaN()).mY, 217);
}

TEST(FilterResponseGeometryTest, HandleAtTakesTheNearestWithinReach) {
  const std::vector<TPoint> handles = {{100, 100}, {106, 100}, {300, 50}};
  struct TCase {
    TPoint mPoint;
    int mHandle;
  };
  const std::vector<TCase> cases = {
      {{100, 100}, 0}, {{105, 100}, 1},  {{103, 100}, 0},  // a tie goes to the lower index
      {{309, 59}, 2},  {{310, 50}, -1},                    // 10 pixels is out of reach
      {{300, 40}, -1}, {{200, 100}, -1},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ResponseHandleAt(handles, c.mPoint), c.mHandle) << c.mPoint.mX << "," << c.mPoint.mY;
  EXPECT_EQ(ResponseHandleAt({}, TPoint{0, 0}), -1);
}

TEST(FilterResponseGeometryTest, CurveIsFlatAtUnityAndStaysNearThePlot) {
  const TFilterResponsePlot plot = GraphPlot(18);
  const std::vector<float> flat(594, 1.0f);
  const std::vector<TPointF> line = ResponseCurvePoints(plot, flat.data(), flat.size());
  ASSERT_EQ(line.size(), 594u);
  for (const TPointF& point : line) EXPECT_FLOAT_EQ(point.mY, 23.0f + 194.0f - 97.0f - 0.5f);
  EXPECT_FLOAT_EQ(line.front().mX, 13.0f);
  EXPECT_FLOAT_EQ(line.back().mX, 13.0f + 593.0f);

  // far magnitudes, zero, negative and NaN: the last three add no point
  const std::vector<float> wild = {1e9f,
                                   1e-9f,
                                   0.0f,
                                   -1.0f,
                                   std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   2.0f};
  const std::vector<TPointF> clipped = ResponseCurvePoints(plot, wild.data(), wild.size());
  ASSERT_EQ(clipped.size(), 4u);
  EXPECT_FLOAT_EQ(clipped[0].mY, 23.0f - 3.0f - 0.5f);
  EXPECT_FLOAT_EQ(clipped[1].mY, 23.0f + 194.0f + 3.0f - 0.5f);
  EXPECT_FLOAT_EQ(clipped[2].mX, 13.0f + 5.0f);
  EXPECT_FLOAT_EQ(clipped[2].mY, 23.0f - 3.0f - 0.5f);
  // +6 dB lies a third of R above the middle
  EXPECT_NEAR(clipped[3].mY, 23.0f + 194.0f - 97.0f * (18.0f + 6.0206f) / 18.0f - 0.5f, 1e-3f);
}

// Drags a handle by a total movement in events of at most 10 pixels.
TResponseHandleValues DragBy(TResponseHandleValues values, float range, int dx, int dy,
                             int32_t flags) {
  while (dx != 0 || dy != 0) {
    const int stepX = std::clamp(dx, -10, 10);
    const int stepY = std::clamp(dy, -10, 10);
    ApplyResponseHandleDrag(values, range, stepX, stepY, flags);
    dx -= stepX;
    dy -= stepY;
  }
  return values;
}

TEST(FilterResponseGeometryTest, DraggingMovesGainFrequencyAndBandwidth) {
  TResponseHandleValues start;
  start.mGain = 0;
  start.mFrequency = 1000;
  start.mBandwidth = 1;

  // 75 pixels down lower the gain by R, Control by a tenth of it
  EXPECT_NEAR(DragBy(start, 18, 0, 75, 0).mGain, -18.0f, 1e-4f);
  EXPECT_NEAR(DragBy(start, 18, 0, 75, kMouseFlagControl).mGain, -1.8f, 1e-4f);
  EXPECT_FLOAT_EQ(DragBy(start, 18, 0, 150, 0).mGain, -18.0f);
  EXPECT_FLOAT_EQ(DragBy(start, 18, 0, -300, 0).mGain, 18.0f);
  // 140 pixels right: ten times the frequency, at most 20 kHz
  EXPECT_NEAR(DragBy(start, 18, 140, 0, 0).mFrequency, 10000.0f, 1.0f);
  EXPECT_NEAR(DragBy(start, 18, 140, 0, kMouseFlagControl).mFrequency,
              1000.0f * std::pow(10.0f, 0.1f), 0.1f);
  EXPECT_FLOAT_EQ(DragBy(start, 18, 280, 0, 0).mFrequency, 20000.0f);
  EXPECT_FLOAT_EQ(DragBy(start, 18, -560, 0, 0).mFrequency, 20.0f);
  // Alt keeps the gain, Shift the frequency
  const TResponseHandleValues alt = DragBy(start, 18, 140, 75, kMouseFlagAlt);
  EXPECT_FLOAT_EQ(alt.mGain, 0.0f);
  EXPECT_NEAR(alt.mFrequency, 10000.0f, 1.0f);
  const TResponseHandleValues shift = DragBy(start, 18, 140, 75, kMouseFlagShift);
  EXPECT_NEAR(shift.mGain, -18.0f, 1e-4f);
  EXPECT_FLOAT_EQ(shift.mFrequency, 1000.0f);
  // the right button edits the bandwidth alone, 150 pixels over its range
  const TResponseHandleValues wide = DragBy(start, 18, 140, 30, kMouseFlagRightHeld);
  EXPECT_FLOAT_EQ(wide.mGain, 0.0f);
  EXPECT_FLOAT_EQ(wide.mFrequency, 1000.0f);
  EXPECT_NEAR(wide.mBandwidth, 1.0f + 30.0f * (4.0f - 0.0001f) / 150.0f, 1e-4f);
  EXPECT_FLOAT_EQ(DragBy(start, 18, 0, 300, kMouseFlagRightHeld).mBandwidth, 4.0f);
  EXPECT_FLOAT_EQ(DragBy(start, 18, 0, -300, kMouseFlagRightHeld).mBandwidth, 0.0001f);
}

TEST(FilterResponseGeometryTest, JumpingPointerMovesTenPixelsAtMost) {
  TResponseHandleValues jumped;
  EXPECT_EQ(ApplyResponseHandleDrag(jumped, 18, 0, 50, 0),
            kResponseDragGain | kResponseDragFrequency);
  TResponseHandleValues stepped;
  ApplyResponseHandleDrag(stepped, 18, 0, 10, 0);
  EXPECT_FLOAT_EQ(jumped.mGain, stepped.mGain);
  EXPECT_FLOAT_EQ(jumped.mGain, -2.4f);

  TResponseHandleValues still;
  EXPECT_EQ(ApplyResponseHandleDrag(still, 18, 0, 0, 0), 0u);
  EXPECT_EQ(ApplyResponseHandleDrag(still, 18, 0, 5, kMouseFlagRightHeld), kResponseDragBandwidth);
  // a broken range or frequency changes nothing it cannot compute
  TResponseHandleValues broken;
  broken.mFrequency = 0;
  EXPECT_EQ(ApplyResponseHandleDrag(broken, 0, 10, 10, 0), kResponseDragFrequency);
  EXPECT_FLOAT_EQ(broken.mGain, 0.0f);
  EXPECT_TRUE(std::isfinite(broken.mFrequency));
}

}  // namespace

}  // namespace velmora
