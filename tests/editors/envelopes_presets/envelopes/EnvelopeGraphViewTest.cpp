/*
 * Checks a graph view of an envelope by its pixel mapping, hit testing, drawn colours and redraw
 * areas. A fixture places one graph of known size over a known envelope, so expected pixels can be
 * worked out by hand. Tests change the envelope, the shared converter's zoom or the list of
 * playing positions, then draw and read pixels back. Drawing also empties the frame's dirty
 * rectangles, so the check of redraw areas draws first and updates afterwards.
 */
#include "editors/envelopes_presets/envelopes/EnvelopeGraphView.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "editors/envelopes_presets/envelopes/EnvelopeTestSupport.h"
#include "editors/envelopes_presets/envelopes/EnvelopeTimePixelConverter.h"
#include "gui/skins/SkinDrawing.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

using EnvelopeViewTest::EnvelopeFixture;
using EnvelopeViewTest::Given;
using EnvelopeViewTest::MinorGridLineAfter;
using EnvelopeViewTest::Near;

// Where the playing-positions hook reads from.
struct TPositions {
  std::vector<TEnvelopePlayingPos> mPositions;
  // Copies positions from the context into the caller's buffer and returns how many were written.
  // Positions past the capacity are dropped, and the envelope argument is ignored. The context
  // must point to a TPositions, as the cast back is unchecked.
  static int32_t Provide(void* context, TEnvelope*, TEnvelopePlayingPos* out, int32_t capacity) {
    const auto* self = static_cast<TPositions*>(context);
    int32_t count = 0;
    for (const TEnvelopePlayingPos& position : self->mPositions) {
      if (count < capacity) out[count++] = position;
    }
    return count;
  }
};

// A graph of 400 x 200 at (10, 20) over an envelope of 100 positions: 4
// pixels a position, values from y 220 (0) up to y 20 (1).
class EnvelopeGraphViewTest : public EnvelopeFixture {
 protected:
  EnvelopeGraphViewTest() {
    // Zoom is envelope positions per pixel, so 0.25 gives 4 pixels a position. The graph shares
    // this converter with the tests, which is how a later SetZoom reaches it.
    mpConverter->SetZoom(0.25);
    mpGraph = Place(TPtr<TEnvelopeGraphView>(new TEnvelopeGraphView(
                        TEnvelopeGraphView::kHorizontal, TPtr<TPixelTimeConverter>(mpConverter.Get()),
                        &mCallbacks, nullptr)),
                    TRect{10, 20, 400, 200});
    mCallbacks.mPlayingPositions = &TPositions::Provide;
    mCallbacks.mpPlayingPositionsContext = &mPositions;
    Given(mEnvelope, 100, {});
    mpGraph->SetEnvelope(&mEnvelope);
  }
  TColor Fill() const { return AutomationThemeColor(TSkinColors::kAutomationLineFill); }
  TColor Dimmed(const TColor& c) const {
    return BlendColors(c, MainThemeColor(TSkinColors::kMainBack), 102);
  }

  TPtr<TEnvelopeTimePixelConverter> mpConverter{new TEnvelopeTimePixelConverter()};
  TEnvelopeViewCallbacks mCallbacks;
  TPositions mPositions;
  TPtr<TEnvelopeGraphView> mpGraph;
};

TEST_F(EnvelopeGraphViewTest, MapsTimeAndValueToPixelsBothWays) {
  struct TTimeCase {
    int32_t mPixel;
    int32_t mTime;
  };
  // Pixels count from the left edge at 10 and times round to the nearest position: pixel 12 is (12
  // - 10) * 0.25 = 0.5 and gives 1, pixel 11 is 0.25 and gives 0. Pixel 6 lies left of the graph
  // and gives -1, so the mapping does not clamp.
  for (const TTimeCase& c : {TTimeCase{10, 0}, TTimeCase{14, 1}, TTimeCase{12, 1},
                             TTimeCase{11, 0}, TTimeCase{410, 100}, TTimeCase{6, -1}}) {
    EXPECT_EQ(mpGraph->TimeAtPixel(c.mPixel), c.mTime) << c.mPixel;
  }
  EXPECT_EQ(mpGraph->PixelAtTime(3), 22);
  EXPECT_EQ(mpGraph->PixelAtTime(2.5), 20);
  EXPECT_FLOAT_EQ(mpGraph->ValueAtPixel(120), 0.5f);
  EXPECT_FLOAT_EQ(mpGraph->ValueAtPixel(220), 0.0f);
  EXPECT_EQ(mpGraph->PixelAtValue(0.25f), 170);
  EXPECT_EQ(mpGraph->PixelAtValue(1.0f), 20);

  // time downwards, values to the right
  TPtr<TEnvelopeGraphView> vertical = Place(
      TPtr<TEnvelopeGraphView>(new TEnvelopeGraphView(TEnvelopeGraphView::kVertical,
                                                      TPtr<TPixelTimeConverter>(mpConverter.Get()),
                                                      &mCallbacks, nullptr)),
      TRect{420, 0, 100, 200});
  // The third margin moves the time origin 10 pixels down, so pixel 14 is (14 - 10) * 0.25 = 1 and
  // time 5 is 10 + 5 * 4 = 30. Values start at the left edge: pixel 445 is (445 - 420) / 100 =
  // 0.25.
  vertical->SetMargins(0, 0, 10, 0);
  EXPECT_EQ(vertical->TimeAtPixel(14), 1);
  EXPECT_EQ(vertical->PixelAtTime(5), 30);
  EXPECT_FLOAT_EQ(vertical->ValueAtPixel(445), 0.25f);
  EXPECT_EQ(vertical->PixelAtValue(0.25f), 445);
}

TEST_F(EnvelopeGraphViewTest, HitsPointsWithinEightPixelsLeftFirst) {
  // The point sits at x 10 + 10 * 4 = 50 and y 120. A distance of exactly 8 pixels hits and 9
  // misses. A miss still writes to the point, so only the return value tells whether one was
  // found.
  Given(mEnvelope, 100, {{10, 0.5f}});
  TEnvelopePoint point;
  EXPECT_TRUE(mpGraph->HitTest(50, 128, point));
  EXPECT_EQ(point.mTime, 10);
  EXPECT_TRUE(mpGraph->HitTest(50, 112, point));
  EXPECT_FALSE(mpGraph->HitTest(50, 129, point));
  EXPECT_EQ(point.mTime, 10);  // the rounded mouse time
  EXPECT_TRUE(mpGraph->HitTest(58, 120, point));
  EXPECT_FALSE(mpGraph->HitTest(83, 120, point));

  // two points one position away on either side: the left one wins
  Given(mEnvelope, 100, {{9, 0.5f}, {11, 0.5f}});
  // The points are at x 46 and 54, each 4 pixels from the mouse at 50, so distance alone cannot
  // decide.
  EXPECT_TRUE(mpGraph->HitTest(50, 120, point));
  EXPECT_EQ(point.mTime, 9);
}

TEST_F(EnvelopeGraphViewTest, DrawsBarsThreeOrOnePixelsWideAndFromTheCentreWhenBipolar) {
  Given(mEnvelope, 100, {{10, 0.5f}, {30, 0.5f}});
  // The bar is centred on x 50 and covers 49 to 51. Its top is at y 120, so y 180 is inside it and
  // y 110 above.
  EXPECT_EQ(PixelAt(49, 180), Fill());
  EXPECT_EQ(PixelAt(51, 180), Fill());
  EXPECT_NE(PixelAt(48, 180), Fill());
  EXPECT_NE(PixelAt(52, 180), Fill());
  EXPECT_NE(PixelAt(50, 110), Fill());
  Screenshot("bars");

  // one position per pixel: bars of 1 pixel
  mpConverter->SetZoom(1.0);
  Given(mEnvelope, 400, {{40, 0.5f}});
  EXPECT_EQ(PixelAt(50, 180), Fill());
  EXPECT_NE(PixelAt(49, 180), Fill());
  EXPECT_NE(PixelAt(51, 180), Fill());

  mpConverter->SetZoom(0.25);
  Given(mEnvelope, 100, {{10, 0.75f}});
  mEnvelope.PolarityObservable().SetEnumValue(TEnvelope::kBipolar);
  // Value 0.75 is at y 70 and the centre at y 120, so the bar fills the rows between them: 100 is
  // inside, 150 is on the empty side of the centre.
  EXPECT_EQ(PixelAt(50, 100), Fill());
  EXPECT_NE(PixelAt(50, 150), Fill());
  Screenshot("bipolar");
}

TEST_F(EnvelopeGraphViewTest, PointsAreDrawnLargerWhenALineCoversTwoPixels) {
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kPoints);
  Given(mEnvelope, 100, {{10, 0.5f}});
  const TColor point = AutomationThemeColor(TSkinColors::kAutomationPoint);
  // radius 3 at 4 pixels a position
  EXPECT_TRUE(Near(PixelAt(50, 118), point, 8));
  mpConverter->SetZoom(1.0);
  Given(mEnvelope, 400, {{40, 0.5f}});
  // radius 2: two pixels above the centre is outside
  EXPECT_TRUE(Near(PixelAt(50, 119), point, 8));
  EXPECT_FALSE(Near(PixelAt(50, 117), point, 8));
}

TEST_F(EnvelopeGraphViewTest, DimsAnInactiveGraphTowardsTheMainBack) {
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kPoints);
  Given(mEnvelope, 100, {{10, 0.5f}});
  mpGraph->SetInactive(true);
  EXPECT_EQ(PixelAt(49, 180), Dimmed(Fill()));
  Screenshot("dimmed");
}

TEST_F(EnvelopeGraphViewTest, GridChangesInsideTheSelectionAndACursorIsDotted) {
  const TColor mainBack = MainThemeColor(TSkinColors::kMainBack);
  const TColor grid = AutomationThemeColor(TSkinColors::kAutomationGrid);
  // Inside the selection the back is a mix of the main back and the stand-by selection colour, and
  // grid lines are blended over that mix. The same grid colour therefore gives two results, one
  // outside the range and one inside.
  const TColor base = BlendColors(mainBack, MainThemeColor(TSkinColors::kStandBySelectionBack), 128);
  const int32_t outside = MinorGridLineAfter(*mpGraph, 2);
  const int32_t inside = MinorGridLineAfter(*mpGraph, 32);
  ASSERT_GE(outside, 0);
  mEnvelope.Selection().SetRange(30, 50);
  EXPECT_EQ(PixelAt(outside, 30), BlendColors(grid, mainBack, 76));
  EXPECT_EQ(PixelAt(inside, 30), BlendColors(grid, base, 76));
  EXPECT_EQ(PixelAt(inside + 1, 30), base);
  Screenshot("range");

  mEnvelope.Selection().SetCursorAndRange(40);
  const TColor cursor = BlendColors(AutomationThemeColor(TSkinColors::kAutomationPoint), base, 76);
  const int32_t x = mpGraph->PixelAtTime(40);
  EXPECT_EQ(PixelAt(x, 24), cursor);
  EXPECT_EQ(PixelAt(x, 25), cursor);
  EXPECT_NE(PixelAt(x, 26), cursor);
  Screenshot("cursor");
}

TEST_F(EnvelopeGraphViewTest, FillsUnderTheCurveAtThreeQuarters) {
  const TPoint sample{mpGraph->PixelAtTime(48) + 1, 160};
  // Must be read while the envelope has no points, as this is the colour the fill is blended with
  // later. The sample is at x 10 + 48 * 4 + 1 = 203 and y 160, below the curve at y 120.
  const TColor background = PixelAt(sample.mX, sample.mY);
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
  Given(mEnvelope, 100, {{0, 0.5f}, {99, 0.5f}});
  EXPECT_TRUE(Near(PixelAt(sample.mX, sample.mY), BlendColors(Fill(), background, 192), 1));
  // above the curve nothing changes
  const TColor above = PixelAt(sample.mX, 90);
  Given(mEnvelope, 100, {});
  EXPECT_EQ(PixelAt(sample.mX, 90), above);
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kCurve);
  Given(mEnvelope, 100, {{0, 0.1f}, {30, 0.9f}, {60, 0.3f}, {99, 0.6f}});
  Screenshot("curve");
}

TEST_F(EnvelopeGraphViewTest, FillBlendsEveryPixelUnderAZigzagOnce) {
  // Columns of one band reach different heights, and bipolar ones cross
  // the centre: below the edge every filled pixel is the empty graph's
  // pixel blended once, nothing missed and nothing blended twice.
  struct TCase {
    const char* mName;
    bool mBipolar;
    int32_t mEvery;
    float mLow, mHigh;
  };
  // The unipolar case has to come first, since the bipolar polarity is not set back. In the
  // bipolar case 0.4 and 0.6 lie at y 140 and 100, on either side of the centre at 120.
  const TCase cases[] = {{"unipolar", false, 5, 0.5f, 0.6f}, {"bipolar", true, 10, 0.4f, 0.6f}};
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.mName);
    if (k.mBipolar) mEnvelope.PolarityObservable().SetEnumValue(TEnvelope::kBipolar);
    mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
    Given(mEnvelope, 100, {});
    // Copied row after row before the envelope gets its points, so that each filled pixel can be
    // compared with what was under it.
    std::vector<TColor> empty;
    const auto emptySurface = Draw();
    for (int32_t y = 20; y < 220; ++y) {
      for (int32_t x = 10; x < 410; ++x) empty.push_back(emptySurface->Pixel(TPoint{x, y}));
    }
    std::vector<TEnvelopePoint> points;
    for (int32_t t = 0; t < 100; t += k.mEvery) {
      points.push_back(TEnvelopePoint{t, (t / k.mEvery) % 2 == 0 ? k.mLow : k.mHigh});
    }
    Given(mEnvelope, 100, points);
    const auto filled = Draw();
    const int32_t base = k.mBipolar ? 120 : 220;
    int checked = 0;
    for (int32_t t = 0; t + k.mEvery < 100; t += k.mEvery) {
      const int32_t x0 = mpGraph->PixelAtTime(t), x1 = mpGraph->PixelAtTime(t + k.mEvery);
      const float y0 = float(mpGraph->PixelAtValue(mEnvelope.ValueAt(t)));
      const float y1 = float(mpGraph->PixelAtValue(mEnvelope.ValueAt(t + k.mEvery)));
      for (int32_t x = x0; x < x1; ++x) {
        // Linear mode joins two points by a straight line. The first bipolar segment goes from y
        // 140 to 100 over 40 columns, so its edge moves one row a column.
        const float curve = y0 + (y1 - y0) * float(x - x0) / float(x1 - x0);
        // Clear of the edge and the points by 6 pixels, of the frame and
        // the centre line by 3.
        const int32_t from = curve < base ? int32_t(curve) + 6 : base + 3;
        const int32_t to = curve < base ? base - 3 : int32_t(curve) - 6;
        for (int32_t y = from; y < to; ++y) {
          const TColor before = empty[size_t((y - 20) * 400 + (x - 10))];
          ASSERT_TRUE(Near(filled->Pixel(TPoint{x, y}), BlendColors(Fill(), before, 192), 1)) << x << ", " << y;
          ++checked;
        }
      }
    }
    // Keeps the loops from passing without having looked at enough pixels. The bipolar case is the
    // tight one: each of its 9 segments gives 121 pixels, 1089 in all.
    EXPECT_GT(checked, 1000);
  }
}

TEST_F(EnvelopeGraphViewTest, PlayingPositionsInvalidateOnlyTheirColumns) {
  mPositions.mPositions = {{0, 20.0f}};
  mpGraph->UpdatePlayingPositions();
  Draw();
  ASSERT_TRUE(mpFrame->DirtyRects().IsEmpty());
  mPositions.mPositions = {{0, 30.0f}};
  mpGraph->UpdatePlayingPositions();
  const TList<TRect>& dirty = mpFrame->DirtyRects();
  ASSERT_FALSE(dirty.IsEmpty());
  for (const TRect& rect : dirty) {
    // Time 20 is at x 90 and time 30 at x 130, so the old and new columns are 40 pixels apart.
    // Even merged into one rectangle they stay far below the graph's width of 400.
    EXPECT_LE(rect.mWidth, 3 + 40) << rect.mX;  // two 3-pixel columns at most merged
  }
  const TColor marker = AutomationThemeColor(TSkinColors::kAutomationMarkerPlay);
  EXPECT_EQ(PixelAt(mpGraph->PixelAtTime(30), 100), marker);
  EXPECT_NE(PixelAt(mpGraph->PixelAtTime(20), 101), marker);

  // an idle frame: unchanged positions draw and allocate nothing
  Draw();
  const uint64_t before = AllocationCounter::ThreadCount();
  mpGraph->UpdatePlayingPositions();
  EXPECT_EQ(AllocationCounter::ThreadCount(), before);
  EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
}

TEST_F(EnvelopeGraphViewTest, EmptyAndTinyEnvelopesKeepTimesInside) {
  Given(mEnvelope, 1, {});
  int32_t first = -1;
  int32_t last = -1;
  // One position still gives a valid range, from 0 to 0. Without an envelope there is no range and
  // the call returns false.
  ASSERT_TRUE(mpGraph->DrawableRange(first, last));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
  Given(mEnvelope, 0, {});
  Draw();  // draws the grid only
  mpGraph->SetEnvelope(nullptr);
  EXPECT_FALSE(mpGraph->DrawableRange(first, last));
  Draw();
}

}  // namespace

}  // namespace velmora
