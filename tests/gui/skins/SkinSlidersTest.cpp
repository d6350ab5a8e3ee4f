/*
 * Checks how a skin draws sliders, rotary knobs, meters, dashed frames, LEDs, value boxes,
 * selections and tooltips. Most checks draw onto a surface that both paints and logs the calls it
 * receives, so a test can compare requested rects, radii and colours as well as final pixels. The
 * fixture gives the theme known colours, fetches the flat skin and fills the surface with a
 * sentinel colour that marks untouched pixels. Clear restores that state between cases, except for
 * the clip, which has to be reset separately. Further tests compare clipped redraws with full
 * ones, count allocations, and provoke a load failure with an unreadable bitmap.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/text/Exceptions.h"
#include "gallery/SkinGallery.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using SkinRig::SkinFixture;
using SkinRig::TTextSurface;
using SkinRig::WriteScreenshot;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// Not one of the theme colours set by the fixture, so a pixel that still has it was not painted.
const TColor kSliderSentinel(1, 2, 3);
const TColor kDashWhite(255, 255, 255);

// Draws like the text surface and also notes the fills, rounded outlines,
// polygons and text colours the skin asks for.
class TShapeLogSurface : public TTextSurface {
 public:
  // The opacity is not kept, so a translucent fill is logged like a solid one.
  struct TFill {
    TRect mRect;
    TColor mColor;
  };
  // Keeps the top left radius only; the other three are passed on but not logged.
  struct TOutline {
    TRect mRect;
    TColor mColor;
    float mRadius;
  };
  struct TText {
    TColor mColor;
    TFontRole mRole;
  };

  using TTextSurface::TTextSurface;

  void FillRect(const TRect& rect, const TColor& color, float opacity) override {
    // Noted before it is passed on, with the rect as the skin asked for it, not as the clip cuts
    // it.
    mFills.push_back({rect, color});
    TTextSurface::FillRect(rect, color, opacity);
  }
  void DrawRoundedRect(const TRect& rect, const TColor& color, float opacity, float lineWidth,
                       float radiusTopLeft, float radiusTopRight, float radiusBottomLeft,
                       float radiusBottomRight) override {
    mOutlines.push_back({rect, color, radiusTopLeft});
    TTextSurface::DrawRoundedRect(rect, color, opacity, lineWidth, radiusTopLeft, radiusTopRight,
                                  radiusBottomLeft, radiusBottomRight);
  }
  void FillPolygon(const TPointList& points, const TColor& color, float opacity) override {
    // Copies the points, so the log stays valid after the caller's list is gone.
    mPolygons.emplace_back(points.begin(), points.end());
    TTextSurface::FillPolygon(points, color, opacity);
  }
  void DrawPolyline(const TPointList& points, const TColor& color, float opacity,
                    float lineWidth) override {
    mPolylines.emplace_back(points.begin(), points.end());
    TTextSurface::DrawPolyline(points, color, opacity, lineWidth);
  }
  TPoint DrawText(const TPoint& position, const TString& text, const TColor& color,
                  TFontRole role) override {
    // Position and string are not kept here; tests read those from mTexts of the base surface.
    mTextStyles.push_back({color, role});
    return TTextSurface::DrawText(position, text, color, role);
  }

  // The fills in one colour.
  std::vector<TRect> FillsIn(const TColor& color) const {
    std::vector<TRect> rects;
    for (const TFill& fill : mFills) {
      if (fill.mColor == color) {
        rects.push_back(fill.mRect);
      }
    }
    return rects;
  }
  void Clear() {
    // Filling comes before the lists are emptied, so anything the fill might log is dropped too.
    Fill(kSliderSentinel);
    mFills.clear();
    mOutlines.clear();
    mPolygons.clear();
    mPolylines.clear();
    mTextStyles.clear();
    mTexts.clear();
  }

  std::vector<TFill> mFills;
  std::vector<TOutline> mOutlines;
  std::vector<std::vector<TPointF>> mPolygons;
  std::vector<std::vector<TPointF>> mPolylines;
  std::vector<TText> mTextStyles;
};

std::string ColorText(const TColor& c) {
  return std::to_string(c.mRed) + "," + std::to_string(c.mGreen) + "," + std::to_string(c.mBlue);
}

// Blends of the surface and of the skin's mixes may round apart by one.
testing::AssertionResult IsNearColor(const TColor& actual, const TColor& expected) {
  // Compares channel by channel: (100, 50, 20) is near (101, 49, 20) but not near (102, 50, 20).
  const bool near = std::abs(actual.mRed - expected.mRed) <= 1 &&
                    std::abs(actual.mGreen - expected.mGreen) <= 1 &&
                    std::abs(actual.mBlue - expected.mBlue) <= 1;
  if (near) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << ColorText(actual) << " is not near " << ColorText(expected);
}

// Formats like "10,40 60x18" for the trace of a failing case.
std::string SliderRectText(const TRect& r) {
  return std::to_string(r.mX) + "," + std::to_string(r.mY) + " " + std::to_string(r.mWidth) + "x" +
         std::to_string(r.mHeight);
}

// The theme colours these tests look for, each distinct.
class SkinSlidersTest : public SkinFixture {
 protected:
  SkinSlidersTest() {
    SetMain(TSkinColors::kMainBack, TColor(20, 20, 30));
    SetMain(TSkinColors::kMainFont, TColor(230, 230, 220));
    SetMain(TSkinColors::kBodyBack, TColor(100, 100, 110));
    SetMain(TSkinColors::kButtonBack, TColor(150, 140, 130));
    SetMain(TSkinColors::kSlider, TColor(60, 120, 200));
    SetMain(TSkinColors::kValueBoxBack, TColor(30, 40, 50));
    SetMain(TSkinColors::kValueBoxFont, TColor(220, 230, 240));
    SetMain(TSkinColors::kSelectionBack, TColor(70, 90, 160));
    SetMain(TSkinColors::kSelectionFont, TColor(250, 250, 250));
    SetMain(TSkinColors::kStandBySelectionBack, TColor(90, 90, 100));
    SetMain(TSkinColors::kStandBySelectionFont, TColor(200, 200, 200));
    SetMain(TSkinColors::kToolTipBack, TColor(240, 230, 180));
    SetMain(TSkinColors::kToolTipFont, TColor(10, 10, 10));
    // Taken as an address because the tests use the same skin throughout; some of them change
    // theme colours later and expect the next draw to follow.
    mpSkin = &Skin("None");
    mpSurface = TPtr<TShapeLogSurface>(new TShapeLogSurface(200, 120));
    // Locked before the first fill and never unlocked in these tests, since they draw and read
    // pixels in turn.
    mpSurface->Lock();
    mpSurface->Clear();
  }

  void SetMain(int index, const TColor& color) { Colors().MainColor(index) = color; }
  // Returns a copy, so a colour taken before a later SetMain keeps its old value.
  TColor Main(int index) { return Colors().MainColor(index).Value(); }
  TColor At(int x, int y) const { return mpSurface->Pixel(TPoint{x, y}); }

  // Refers to the skin returned by Skin() in the constructor; the fixture class does not delete
  // it.
  TSkin* mpSkin = nullptr;
  TPtr<TShapeLogSurface> mpSurface;
};

// 18 pixels leave the knob no travel; from 19 on the position moves it
// one pixel per travel pixel, clamped at both ends.
TEST_F(SkinSlidersTest, AHorizontalSliderNeedsNineteenPixelsForTravel) {
  mpSkin->DrawHSlider(*mpSurface, TRect{10, 10, 18, 18}, 18, false, true, 0);
  EXPECT_TRUE(mpSurface->mFills.empty());
  EXPECT_TRUE(mpSurface->mOutlines.empty());
  EXPECT_EQ(At(19, 19), kSliderSentinel);

  const TColor button = Main(TSkinColors::kButtonBack);
  // The knob's border is the button colour at a quarter of its strength, so the border tells where
  // the knob ends.
  const TColor frame = mpSkin->AdjustColor(button, 0.25f);
  // With width 19 the travel is 19 - 18 = 1. The knob's right border is on column 24 at the start
  // and on 25 after one step. Position 18 gives 18 * 1 / 19 = 0 and position 19 gives 1; -40 and
  // 1000 show the clamping.
  const struct {
    int mPosition;
    TColor mAt24;
    TColor mAt25;
  } cases[] = {
      {-40, frame, kSliderSentinel}, {0, frame, kSliderSentinel}, {18, frame, kSliderSentinel},
      {19, button, frame},           {1000, button, frame},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mPosition);
    mpSurface->Clear();
    mpSkin->DrawHSlider(*mpSurface, TRect{10, 10, 19, 18}, c.mPosition, false, true, 0);
    EXPECT_EQ(At(24, 19), c.mAt24);
    EXPECT_EQ(At(25, 19), c.mAt25);
  }
}

// Width 36: travel 18, two position pixels per knob pixel, middle at 9.
// Bars narrower than the threshold are left out.
TEST_F(SkinSlidersTest, ABipolarSliderGrowsItsBarFromTheMiddle) {
  // All right hand bars start at column 10 + 36 / 2 = 28 and all left hand ones end just before
  // it, as 23 + 5 = 28. Position 28 puts the knob at 28 * 18 / 36 = 14, five past the middle, and
  // leaves a fill one pixel wide. Position 20 puts it at 10, one past the middle, which is too
  // little for a bar.
  const TColor slider = Main(TSkinColors::kSlider);
  const struct {
    int mPosition;
    int mBipolar;
    std::vector<TRect> mBarFill;
  } cases[] = {
      {18, 1, {}},
      {20, 1, {}},
      {16, 1, {}},
      {28, 1, {TRect{28, 16, 1, 6}}},
      {8, 1, {TRect{27, 16, 1, 6}}},
      {36, 1, {TRect{28, 16, 4, 6}}},
      {-10, 1, {TRect{23, 16, 5, 6}}},
      // Any other value draws from the start.
      {18, 0, {TRect{14, 16, 10, 6}}},
      {18, 2, {TRect{14, 16, 10, 6}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mPosition) + " bipolar " + std::to_string(c.mBipolar));
    mpSurface->Clear();
    mpSkin->DrawHSlider(*mpSurface, TRect{10, 10, 36, 18}, c.mPosition, false, true, c.mBipolar);
    EXPECT_EQ(mpSurface->FillsIn(slider), c.mBarFill);
  }
}

// The knob's corner radius is limited to a quarter of its width.
TEST_F(SkinSlidersTest, ANarrowKnobRoundsItsCornersLess) {
  const struct {
    int mTrackHeight;
    float mRadius;
  } cases[] = {{6, 2.0f}, {7, 2.25f}, {8, 2.5f}, {12, 2.5f}};
  // The knob is two pixels larger than the track. Track 6 gives 8 / 4 = 2, track 7 gives 9 / 4 =
  // 2.25, track 8 gives 10 / 4 = 2.5. Track 12 would give 3.5, but the radius stops at 2.5.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mTrackHeight);
    mpSurface->Clear();
    mpSkin->DrawHMiniSlider(*mpSurface, TRect{20, 20, 60, c.mTrackHeight}, 30, false, true, 0);
    const int knob = c.mTrackHeight + 2;
    bool found = false;
    for (const auto& outline : mpSurface->mOutlines) {
      // Picks the knob's outlines by size, since the groove's outline is logged in the same list.
      if (outline.mRect.mWidth == knob && outline.mRect.mHeight == knob) {
        EXPECT_EQ(outline.mRadius, c.mRadius);
        found = true;
      }
    }
    // Without this check the loop would pass silently if no outline had the knob's size.
    EXPECT_TRUE(found);
  }
}

// A flat knob lightens a dark slider colour and darkens a bright one; the
// split is a brightness of 127.
TEST_F(SkinSlidersTest, AFlatKnobPicksItsFactorsByTheSliderBrightness) {
  // The two colours differ by one step: (126, 126, 127) has the mean 126 and gets the lightening
  // factors, 127 gets the darkening ones. For the dark colour, highlighting multiplies once more
  // by 1.5, so 1.5 becomes 2.25.
  const struct {
    TColor mSlider;
    bool mHighlighted;
    bool mEnabled;
    float mFactor;
  } cases[] = {
      {TColor(127, 127, 127), false, true, 0.5f},  {TColor(127, 127, 127), true, true, 0.975f},
      {TColor(126, 126, 127), false, true, 1.5f},  {TColor(126, 126, 127), true, true, 2.25f},
      {TColor(127, 127, 127), false, false, 0.5f}, {TColor(126, 126, 127), false, false, 1.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mSlider.mRed) + (c.mHighlighted ? " lit" : "") +
                 (c.mEnabled ? "" : " disabled"));
    SetMain(TSkinColors::kSlider, c.mSlider);
    mpSurface->Clear();
    // Position 0: no bar, the knob at the start, its face 20..27.
    mpSkin->DrawHMiniSlider(*mpSurface, TRect{20, 20, 60, 8}, 0, c.mHighlighted, c.mEnabled, 0);
    // A disabled slider is dimmed first, but its factor still follows the undimmed colour. 127
    // dims to about 91, which on its own would count as dark, yet the table expects 0.5 and not
    // 1.5.
    const TColor base = c.mEnabled ? c.mSlider : mpSkin->AdjustColor(c.mSlider, 0.71428573f);
    EXPECT_EQ(At(24, 24), mpSkin->AdjustColor(base, c.mFactor));
  }
}

// The bar follows the state; the vertical slider's and the volume fader's
// knobs keep the enabled look, the horizontal slider's dims.
TEST_F(SkinSlidersTest, DisabledVerticalSlidersKeepTheEnabledKnob) {
  const TColor slider = Main(TSkinColors::kSlider);
  const TColor button = Main(TSkinColors::kButtonBack);
  const TColor litButton = mpSkin->AdjustColor(button, 1.5f);
  // When disabled, highlighting no longer changes the bar or the horizontal knob, but it still
  // lights the two vertical knobs. Anyone merging the knob drawing has to keep that difference.
  const struct {
    bool mHighlighted;
    bool mEnabled;
    TColor mBar;
    TColor mVerticalKnob;
    TColor mHorizontalKnob;
  } cases[] = {
      {false, true, slider, button, button},
      {true, true, mpSkin->StateColor(slider, 1), litButton, litButton},
      {false, false, mpSkin->StateColor(slider, 2), button,
       mpSkin->AdjustColor(button, 0.6666667f)},
      {true, false, mpSkin->StateColor(slider, 2), litButton,
       mpSkin->AdjustColor(button, 0.6666667f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mHighlighted ? "lit " : "") + (c.mEnabled ? "enabled" : "disabled"));
    mpSurface->Clear();
    // Travel 42, at the top: knob rows 13..24, the bar below it.
    mpSkin->DrawVSlider(*mpSurface, TRect{10, 10, 20, 60}, 1000, c.mHighlighted, c.mEnabled, 0);
    EXPECT_EQ(At(20, 19), c.mVerticalKnob);
    EXPECT_EQ(At(20, 40), c.mBar);
    mpSkin->DrawVolumeSlider(*mpSurface, TRect{40, 10, 30, 60}, 1000, c.mHighlighted, c.mEnabled);
    EXPECT_EQ(At(55, 19), c.mVerticalKnob);
    EXPECT_EQ(At(55, 40), c.mBar);
    mpSkin->DrawHSlider(*mpSurface, TRect{80, 10, 100, 18}, 0, c.mHighlighted, c.mEnabled, 0);
    EXPECT_EQ(At(90, 19), c.mHorizontalKnob);
  }
  mpSurface->Clear();
  // At a height of 18 the fader has no travel and must not fill anything, like the horizontal
  // slider at a width of 18.
  mpSkin->DrawVolumeSlider(*mpSurface, TRect{40, 10, 30, 18}, 0, false, true);
  EXPECT_TRUE(mpSurface->mFills.empty());
}

// Mini sliders: the bar runs to the knob, which the position places.
TEST_F(SkinSlidersTest, AMiniSliderPlacesItsBarAndKnobByThePosition) {
  const TColor slider = Main(TSkinColors::kSlider);
  const TColor face = mpSkin->AdjustColor(slider, 1.5f);
  // Travel 24 over 36 pixels, so position 30 is knob pixel 20.
  mpSkin->DrawHMiniSlider(*mpSurface, TRect{20, 20, 36, 14}, 30, false, true, 0);
  // The knob pixel is 30 * 24 / 36 = 20. The bar starts one pixel inside the track and ends at 21
  // + 19 = 40, which is 20 + 20; the face starts at 39, one pixel earlier, so it covers the bar's
  // end.
  EXPECT_EQ(mpSurface->FillsIn(slider), (std::vector<TRect>{TRect{21, 21, 19, 12}}));
  EXPECT_EQ(mpSurface->FillsIn(face), (std::vector<TRect>{TRect{39, 20, 14, 14}}));
  mpSurface->Clear();
  mpSkin->DrawVMiniSlider(*mpSurface, TRect{20, 20, 14, 36}, 30, false, true, 0);
  // Vertical positions grow upwards: with 20 of 24 travel pixels used, the face starts 4 below the
  // top, on row 24. The bar runs from row 25 down to 54, one pixel inside the track's bottom edge.
  EXPECT_EQ(mpSurface->FillsIn(slider), (std::vector<TRect>{TRect{21, 25, 12, 30}}));
  EXPECT_EQ(mpSurface->FillsIn(face), (std::vector<TRect>{TRect{20, 24, 14, 14}}));
  // Bipolar: from the middle to the knob on either side.
  mpSurface->Clear();
  mpSkin->DrawHMiniSlider(*mpSurface, TRect{20, 20, 36, 14}, 30, false, true, 1);
  // The middle is column 20 + 36 / 2 = 38, and the bar grows from there to the right.
  EXPECT_EQ(mpSurface->FillsIn(slider), (std::vector<TRect>{TRect{38, 21, 12, 12}}));
  mpSurface->Clear();
  mpSkin->DrawVMiniSlider(*mpSurface, TRect{20, 20, 14, 36}, 2, false, true, 1);
  // Position 2 is below the middle, so the bar hangs from just above row 38 down towards the knob.
  EXPECT_EQ(mpSurface->FillsIn(slider), (std::vector<TRect>{TRect{21, 37, 12, 16}}));
  mpSurface->Clear();
  // Position 18 is knob pixel 18 * 24 / 36 = 12, the middle of the travel, so there is no bar.
  mpSkin->DrawVMiniSlider(*mpSurface, TRect{20, 20, 14, 36}, 18, false, true, 1);
  EXPECT_TRUE(mpSurface->FillsIn(slider).empty());
}

// A track too short for its knob's travel shows its groove and nothing
// else, whatever the position.
TEST_F(SkinSlidersTest, ATinyMiniSliderDrawsItsGrooveOnly) {
  const TColor groove = mpSkin->ShadowColor(Main(TSkinColors::kBodyBack));
  // Includes empty tracks and tracks smaller than a knob. Width 7 at height 8 is a near miss: it
  // has one pixel of travel, and two are needed.
  const struct {
    bool mVertical;
    TRect mTrack;
  } cases[] = {
      {false, {30, 30, 5, 8}}, {false, {30, 30, 7, 8}}, {false, {30, 30, 1, 1}},
      {false, {30, 30, 0, 0}}, {true, {30, 30, 8, 7}},  {true, {30, 30, 4, 3}},
      {true, {30, 30, 3, 3}},  {true, {30, 30, 1, 1}},  {true, {30, 30, 0, 0}},
  };
  for (const auto& c : cases) {
    // Positions go below the start and beyond the end, so clamping against such a short or
    // negative travel is exercised too.
    for (const int position : {-5, 0, 1, 3, 100}) {
      for (const int bipolar : {0, 1}) {
        SCOPED_TRACE(SliderRectText(c.mTrack) + (c.mVertical ? " vertical " : " ") +
                     std::to_string(position) + " bipolar " + std::to_string(bipolar));
        mpSurface->Clear();
        if (c.mVertical) {
          mpSkin->DrawVMiniSlider(*mpSurface, c.mTrack, position, true, true, bipolar);
        } else {
          mpSkin->DrawHMiniSlider(*mpSurface, c.mTrack, position, true, true, bipolar);
        }
        // Checks colours and not counts, so a track too small even for its groove may log nothing.
        // The calls are highlighted and enabled, so a knob or bar would show up in another colour.
        for (const auto& fill : mpSurface->mFills) {
          EXPECT_EQ(fill.mColor, groove);
        }
        for (const auto& outline : mpSurface->mOutlines) {
          EXPECT_EQ(outline.mColor, groove);
        }
      }
    }
  }
  // Two pixels of travel are enough for a knob.
  mpSurface->Clear();
  // The travel here is 6 - (6 - 2) = 2, just enough.
  mpSkin->DrawHMiniSlider(*mpSurface, TRect{30, 30, 6, 6}, 0, false, true, 0);
  EXPECT_EQ(mpSurface->mOutlines.size(), 2u);
}

// The dial fills from the bottom through the left; the rest of the circle
// is outlined.
TEST_F(SkinSlidersTest, ARotaryKnobFillsItsValueAndOutlinesTheRest) {
  // Radius 14 around 24.5, 24.5: 43 segments.
  const TRect rect{10, 10, 30, 30};
  const TPointF centre{24.5f, 24.5f};
  // A value of 0 still asks for a polygon, but with just the centre and the start point it has no
  // area. The start is at the bottom, 24.5 + 14 = 38.5.
  mpSkin->DrawRotaryKnob(*mpSurface, rect, 0.0f, false, true);
  ASSERT_EQ(mpSurface->mPolygons.size(), 1u);
  // Refers into the log, so it must not be used after the next Clear.
  const std::vector<TPointF>& value = mpSurface->mPolygons[0];
  ASSERT_EQ(value.size(), 2u);
  EXPECT_EQ(value[0], centre);
  EXPECT_NEAR(value[1].mX, 24.5f, 1e-4f);
  EXPECT_NEAR(value[1].mY, 38.5f, 1e-4f);
  // The rest: from the centre down, then once round the circle.
  ASSERT_EQ(mpSurface->mPolylines.size(), 1u);
  const std::vector<TPointF>& rest = mpSurface->mPolylines[0];
  // The centre plus 44 points, since 43 segments have 44 ends. The segment count fits one for
  // every two pixels of circumference: 2 * pi * 14 is about 87.9, and half of that is 43 rounded
  // down.
  ASSERT_EQ(rest.size(), 45u);
  EXPECT_EQ(rest[0], centre);
  EXPECT_EQ(rest[1], value[1]);
  for (size_t i = 1; i < rest.size(); ++i) {
    EXPECT_NEAR(std::hypot(rest[i].mX - centre.mX, rest[i].mY - centre.mY), 14.0f, 1e-3f) << i;
  }
  // These three points fix the direction. Index i is i - 1 steps from the bottom: 11 of 43 steps
  // is about 92 degrees, on the left; 21 is about 176, at the top; 32 is about 268, on the right.
  EXPECT_LT(rest[12].mX, centre.mX - 10.0f);
  EXPECT_LT(rest[22].mY, centre.mY - 13.0f);
  EXPECT_GT(rest[33].mX, centre.mX + 10.0f);
  EXPECT_NEAR(rest.back().mX, 24.5f, 1e-3f);
  EXPECT_NEAR(rest.back().mY, 38.5f, 1e-3f);

  mpSurface->Clear();
  mpSkin->DrawRotaryKnob(*mpSurface, rect, 1.0f, false, true);
  ASSERT_EQ(mpSurface->mPolygons.size(), 1u);
  // At 1 the value takes the whole circle, 45 points again, and no rest is left to outline.
  EXPECT_EQ(mpSurface->mPolygons[0].size(), 45u);
  EXPECT_TRUE(mpSurface->mPolylines.empty());

  // Half: the left half in the value colour, the right the dial's, the
  // middle disc the knob's.
  const TColor button = Main(TSkinColors::kButtonBack);
  const TColor slider = Main(TSkinColors::kSlider);
  // The dial is two thirds of the button colour. Highlighting multiplies by 1.5, which brings it
  // back to the button colour itself, as the second case expects.
  const TColor dial = mpSkin->AdjustColor(button, 0.6666667f);
  const struct {
    bool mHighlighted;
    bool mEnabled;
    TColor mLeft;
    TColor mRight;
    TColor mMiddle;
  } cases[] = {
      {false, true, slider, dial, button},
      {true, true, mpSkin->AdjustColor(slider, 1.5f), button, mpSkin->AdjustColor(button, 1.5f)},
      {false, false, BlendColors(slider, button, 89), dial, button},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mHighlighted ? "lit " : "") + (c.mEnabled ? "enabled" : "disabled"));
    mpSurface->Clear();
    mpSkin->DrawRotaryKnob(*mpSurface, rect, 0.5f, c.mHighlighted, c.mEnabled);
    EXPECT_EQ(At(14, 27), c.mLeft);
    EXPECT_EQ(At(35, 27), c.mRight);
    EXPECT_EQ(At(24, 24), c.mMiddle);
  }
  mpSurface->Clear();
  // A rect of 3 by 3 is too small for a dial, so no value polygon is requested.
  mpSkin->DrawRotaryKnob(*mpSurface, TRect{10, 10, 3, 3}, 0.5f, false, true);
  EXPECT_TRUE(mpSurface->mPolygons.empty());
}

TEST_F(SkinSlidersTest, ABipolarKnobFillsFromTheTopToItsValue) {
  const TRect rect{10, 10, 30, 30};
  const TColor slider = Main(TSkinColors::kSlider);
  const TColor dial = mpSkin->AdjustColor(Main(TSkinColors::kButtonBack), 0.6666667f);
  // The middle fills nothing; the outline goes once round.
  mpSkin->DrawRotaryKnob(*mpSurface, rect, 0.5f, false, true, 1);
  EXPECT_TRUE(mpSurface->mPolygons.empty());
  EXPECT_TRUE(mpSurface->mPolylines.empty());
  // With nothing filled, both sides must show the plain dial.
  EXPECT_EQ(At(14, 20), dial);
  EXPECT_EQ(At(35, 20), dial);
  // Towards the end the right upper quarter fills, the left stays.
  mpSurface->Clear();
  // On the scale that runs from the bottom through the left, 0.5 is the top and 0.75 the right, so
  // the fill covers the upper right quarter. 0.25 is the left, which gives the upper left quarter.
  mpSkin->DrawRotaryKnob(*mpSurface, rect, 0.75f, false, true, 1);
  ASSERT_EQ(mpSurface->mPolygons.size(), 1u);
  EXPECT_EQ(At(30, 15), slider);
  EXPECT_EQ(At(14, 20), dial);
  // Towards the start the left upper quarter.
  mpSurface->Clear();
  mpSkin->DrawRotaryKnob(*mpSurface, rect, 0.25f, false, true, 1);
  EXPECT_EQ(At(18, 15), slider);
  EXPECT_EQ(At(35, 20), dial);
}

TEST_F(SkinSlidersTest, AMeterRampRunsThroughItsThreeColours) {
  const TColor low(0, 200, 0), middle(200, 200, 0), high(200, 0, 0), meter(40, 80, 160),
      clipped(255, 0, 0);
  Colors().VuMeterColor(TSkinColors::kVuMeterMeterLow) = low;
  Colors().VuMeterColor(TSkinColors::kVuMeterMeterMiddle) = middle;
  Colors().VuMeterColor(TSkinColors::kVuMeterMeterHigh) = high;
  Colors().VuMeterColor(TSkinColors::kVuMeterMeter) = meter;
  Colors().VuMeterColor(TSkinColors::kVuMeterBackClipped) = clipped;
  // The upper end of the plain ramp, of which the shortest plain case reaches only the halfway mix
  // in its last entry.
  const TColor brightMeter = mpSkin->AdjustColor(meter, 1.4f);
  const struct {
    TSkin::TMeterRampKind mKind;
    int mCount;
    std::vector<TColor> mRamp;
  } cases[] = {
      // Two start-to-middle colours and one middle-to-end.
      {TSkin::kMeterRampLevel, 3, {low, TColor(100, 200, 0), middle}},
      {TSkin::kMeterRampClip, 3, {middle, TColor(227, 100, 0), clipped}},
      {TSkin::kMeterRampPlain,
       6,
       {meter, meter, meter, meter, meter, BlendColors(meter, brightMeter, 128)}},
      {static_cast<TSkin::TMeterRampKind>(7), 3, {low, TColor(100, 200, 0), middle}},
      {TSkin::kMeterRampLevel, 0, {}},
  };
  // Reused for all cases on purpose of the check: a longer or differently coloured earlier ramp
  // must leave nothing behind.
  TSkin::TMeterRamp ramp;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mKind) + " " + std::to_string(c.mCount));
    mpSkin->BuildMeterRamp(ramp, c.mKind, c.mCount);
    EXPECT_EQ(ramp, c.mRamp);
  }

  // The same count again reuses the buffer; a new count resizes it.
  mpSkin->BuildMeterRamp(ramp, TSkin::kMeterRampLevel, 90);
  // Valid only as long as the vector keeps its buffer, so it is compared before the count changes
  // to 120.
  const TColor* data = ramp.data();
  // Read directly before the rebuild, so the difference covers that call alone.
  const uint64_t before = AllocationCounter::ThreadCount();
  mpSkin->BuildMeterRamp(ramp, TSkin::kMeterRampClip, 90);
  EXPECT_EQ(AllocationCounter::ThreadCount() - before, 0u);
  EXPECT_EQ(ramp.data(), data);
  EXPECT_EQ(ramp[0], middle);
  mpSkin->BuildMeterRamp(ramp, TSkin::kMeterRampClip, 120);
  EXPECT_EQ(ramp.size(), 120u);
}

// Every meter operation drawn under three clips that split it at odd
// offsets leaves the same pixels as one full redraw.
TEST_F(SkinSlidersTest, AMeterRedrawnInPiecesMatchesAFullRedraw) {
  const TRect horizontal{11, 7, 41, 9};
  const TRect vertical{61, 9, 7, 43};
  TSkin::TMeterRamp horizontalRamp;
  TSkin::TMeterRamp verticalRamp;
  // One ramp entry per pixel of the meter's length, so the bars cover their whole rect.
  mpSkin->BuildMeterRamp(horizontalRamp, TSkin::kMeterRampLevel, horizontal.mWidth);
  mpSkin->BuildMeterRamp(verticalRamp, TSkin::kMeterRampLevel, vertical.mHeight);
  const TSkin& skin = *mpSkin;
  const struct {
    const char* mName;
    bool mVertical;
    std::function<void(TSurface&)> mDraw;
  } cases[] = {
      {"HMeterBack", false, [&](TSurface& s) { skin.DrawHMeterBack(s, horizontal); }},
      {"LightHMeterBack", false, [&](TSurface& s) { skin.DrawLightHMeterBack(s, horizontal); }},
      {"HMeterBar", false, [&](TSurface& s) { skin.DrawHMeterBar(s, horizontal, horizontalRamp); }},
      {"VMeterBack", true, [&](TSurface& s) { skin.DrawVMeterBack(s, vertical); }},
      {"LightVMeterBack", true, [&](TSurface& s) { skin.DrawLightVMeterBack(s, vertical); }},
      {"VMeterBar", true, [&](TSurface& s) { skin.DrawVMeterBar(s, vertical, verticalRamp); }},
  };
  const TRect whole{0, 0, 200, 120};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    TPtr<TShapeLogSurface> full(new TShapeLogSurface(200, 120));
    full->Lock();
    full->Clear();
    c.mDraw(*full);
    mpSurface->Clear();
    const TRect meter = c.mVertical ? vertical : horizontal;
    // The cuts are offsets from the meter's start. Stripes repeat every two pixels, so the cut at
    // 3 falls inside a pair; a pattern counted from the clip instead of the rect would be shifted
    // there. The last piece ends at 60, beyond both lengths of 41 and 43.
    for (const auto& [from, to] : {std::pair{0, 3}, std::pair{3, 10}, std::pair{10, 60}}) {
      mpSurface->SetClipRect(c.mVertical ? TRect{0, meter.mY + from, 200, to - from}
                                         : TRect{meter.mX + from, 0, to - from, 120});
      c.mDraw(*mpSurface);
    }
    // The clip is opened again so that the next case's Clear starts from the whole surface.
    mpSurface->SetClipRect(whole);
    int differing = 0;
    int drawn = 0;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 200; ++x) {
        differing += full->Pixel(TPoint{x, y}) != At(x, y) ? 1 : 0;
        drawn += At(x, y) != kSliderSentinel ? 1 : 0;
      }
    }
    EXPECT_EQ(differing, 0);
    // At least nine tenths of the meter must be painted, more than 332 pixels for the horizontal
    // one and 270 for the vertical one. Otherwise two empty surfaces would count as equal.
    EXPECT_GT(drawn, meter.mWidth * meter.mHeight * 9 / 10);
  }
}

// Stripe pairs alternate the two colours; bars darken every second
// stripe; a ramp shorter than the meter leaves the rest out.
TEST_F(SkinSlidersTest, MeterStripesAlternateTheirColours) {
  const TColor main = Main(TSkinColors::kMainBack);
  const TColor body = Main(TSkinColors::kBodyBack);
  mpSkin->DrawHMeterBack(*mpSurface, TRect{10, 10, 10, 4});
  EXPECT_EQ(At(10, 11), BlendColors(main, body, 192));
  EXPECT_EQ(At(11, 11), BlendColors(body, main, 140));
  mpSkin->DrawLightVMeterBack(*mpSurface, TRect{30, 10, 4, 10});
  EXPECT_EQ(At(31, 10), BlendColors(body, main, 192));
  EXPECT_EQ(At(31, 11), BlendColors(body, main, 243));
  // Four entries for meters of 8 and 5 pixels, so both bars run out before their rect ends.
  const TSkin::TMeterRamp ramp = {TColor(200, 0, 0), TColor(0, 200, 0), TColor(0, 0, 200),
                                  TColor(100, 100, 100)};
  mpSkin->DrawHMeterBar(*mpSurface, TRect{50, 10, 8, 4}, ramp);
  // Entries with an odd index are darkened to 0.85, here columns 51 and 53. Column 54 would need a
  // fifth entry and stays untouched.
  EXPECT_EQ(At(50, 12), TColor(200, 0, 0));
  EXPECT_EQ(At(51, 12), ScaleColor(TColor(0, 200, 0), 0.85f));
  EXPECT_EQ(At(53, 12), ScaleColor(TColor(100, 100, 100), 0.85f));
  EXPECT_EQ(At(54, 12), kSliderSentinel);
  // Vertical bars count from the bottom.
  mpSkin->DrawVMeterBar(*mpSurface, TRect{70, 10, 4, 5}, ramp);
  // Entry i belongs to row 14 - i: entry 1 is on row 13, entry 2 on 12 and entry 3 on 11. Row 10
  // lies past the ramp's end.
  EXPECT_EQ(At(71, 14), kSliderSentinel);
  EXPECT_EQ(At(71, 13), ScaleColor(TColor(0, 200, 0), 0.85f));
  EXPECT_EQ(At(71, 12), TColor(0, 0, 200));
  EXPECT_EQ(At(71, 11), ScaleColor(TColor(100, 100, 100), 0.85f));
  EXPECT_EQ(At(71, 10), kSliderSentinel);
}

std::string DashedEdgeText(const TSurface& surface, int x, int y, int length, bool vertical) {
  std::string row;
  for (int i = 0; i < length; ++i) {
    const TColor c = surface.Pixel(vertical ? TPoint{x, y + i} : TPoint{x + i, y});
    // Writes # for white, a dot for the default colour and ~ for anything else, so a blended pixel
    // cannot pass as a drawn or an empty one.
    row += c == kDashWhite ? '#' : (c == TColor() ? '.' : '~');
  }
  return row;
}

TEST_F(SkinSlidersTest, DashedFramesDrawTwoOnTwoOffWithSolidEnds) {
  const TRect r{10, 10, 20, 16};
  mpSurface->Fill(TColor());
  mpSkin->DrawDashedFrameInColor(*mpSurface, r, kDashWhite);
  // Two on, two off from the corner paints offsets 0-1, 4-5, 8-9, 12-13 and 16-17. The solid ends
  // close the gaps at 2-3 and 18-19. On the 16 high sides the pattern is the same, with 14-15
  // closed at the end.
  EXPECT_EQ(DashedEdgeText(*mpSurface, 10, 10, 20, false), "######..##..##..####");
  EXPECT_EQ(DashedEdgeText(*mpSurface, 10, 25, 20, false), "######..##..##..####");
  EXPECT_EQ(DashedEdgeText(*mpSurface, 10, 10, 16, true), "######..##..####");
  EXPECT_EQ(DashedEdgeText(*mpSurface, 29, 10, 16, true), "######..##..####");
  // The inside gets a fill at one fifth opacity, which the rounded and double frames below must
  // not have.
  EXPECT_TRUE(IsNearColor(At(15, 15), BlendColors(kDashWhite, TColor(), OpacityWeight(0.2f))));

  // No fill; corners at half opacity, each drawn once.
  const TColor half = BlendColors(kDashWhite, TColor(), OpacityWeight(0.5f));
  mpSurface->Fill(TColor());
  mpSkin->DrawRoundedDashedFrame(*mpSurface, r, kDashWhite);
  // Starts at column 11 with 18 pixels to leave the two blended corners out; the rest is the same
  // pattern as above without its first and last pixel.
  EXPECT_EQ(DashedEdgeText(*mpSurface, 11, 10, 18, false), "#####..##..##..###");
  EXPECT_EQ(DashedEdgeText(*mpSurface, 10, 11, 14, true), "#####..##..###");
  for (const TPoint corner : {TPoint{10, 10}, TPoint{29, 10}, TPoint{10, 25}, TPoint{29, 25}}) {
    EXPECT_EQ(At(corner.mX, corner.mY), half) << corner.mX << "," << corner.mY;
  }
  EXPECT_EQ(At(15, 15), TColor());

  // The double frame repeats every drawn pixel on the line inside.
  mpSurface->Fill(TColor());
  mpSkin->DrawDoubleDashedFrame(*mpSurface, r, kDashWhite);
  EXPECT_EQ(At(10, 10), half);
  EXPECT_EQ(DashedEdgeText(*mpSurface, 10, 11, 20, false), "######..##..##..####");
  EXPECT_EQ(DashedEdgeText(*mpSurface, 10, 24, 20, false), "######..##..##..####");
  // The inner columns are read from row 12, so the text starts at offset 2 of the pattern: the
  // solid end covers 2 to 5, then two off and two on.
  EXPECT_EQ(DashedEdgeText(*mpSurface, 11, 12, 12, true), "####..##..##");
  EXPECT_EQ(DashedEdgeText(*mpSurface, 28, 12, 12, true), "####..##..##");
  EXPECT_EQ(At(15, 15), TColor());

  // The plain dashed frame is in the main font colour.
  mpSurface->Fill(TColor());
  mpSkin->DrawDashedFrame(*mpSurface, r);
  EXPECT_EQ(At(10, 10), Main(TSkinColors::kMainFont));
  // A one-pixel frame draws its line once.
  mpSurface->Fill(TColor());
  // Top and bottom edge fall on the same row here. If both were painted, the corners would be
  // blended twice and no longer be half.
  mpSkin->DrawRoundedDashedFrame(*mpSurface, TRect{10, 40, 20, 1}, kDashWhite);
  EXPECT_EQ(DashedEdgeText(*mpSurface, 11, 40, 18, false), "#####..##..##..###");
  EXPECT_EQ(At(10, 40), half);
}

TEST_F(SkinSlidersTest, LedsShowTheirFaceFromABrightnessOfOneHundredth) {
  const TColor back = Main(TSkinColors::kMainBack);
  const TColor green(60, 255, 40);
  const TColor red(255, 60, 40);
  // Read from the theme, so the expected shades follow whatever amount it holds.
  const float bevel = Colors().ButtonBevalAmount().Value();
  mpSkin->DrawGreenLed(*mpSurface, TRect{10, 10, 12, 8}, 0.009f);
  // One corner, the first bevel line, the middle and the opposite corner: below the limit they all
  // show the back colour, so neither face nor frame may appear.
  for (const TPoint p : {TPoint{10, 10}, TPoint{15, 11}, TPoint{15, 14}, TPoint{21, 17}}) {
    EXPECT_EQ(At(p.mX, p.mY), back);
  }
  mpSkin->DrawGreenLed(*mpSurface, TRect{10, 10, 12, 8}, 1.0f);
  mpSkin->DrawRedLed(*mpSurface, TRect{30, 10, 12, 8}, 1.0f);
  mpSkin->DrawLed(*mpSurface, TRect{50, 10, 12, 8}, TColor(40, 80, 250), TColor(9, 9, 9));
  const struct {
    int mLeft;
    TColor mColor;
    TColor mFrame;
  } cases[] = {
      {10, green, TColor()}, {30, red, TColor()}, {50, TColor(40, 80, 250), TColor(9, 9, 9)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mLeft);
    // The frame runs along the left column and the last row, 10 + 8 - 1 = 17.
    EXPECT_EQ(At(c.mLeft, 14), c.mFrame);
    EXPECT_EQ(At(c.mLeft + 5, 17), c.mFrame);
    // Inside the frame come two bevel lines, the upper one a tenth brighter than the lower, and
    // then the plain face.
    EXPECT_EQ(At(c.mLeft + 5, 11), ScaleColor(ScaleColor(c.mColor, bevel), 1.1f));
    EXPECT_EQ(At(c.mLeft + 5, 12), ScaleColor(c.mColor, bevel));
    EXPECT_EQ(At(c.mLeft + 5, 14), c.mColor);
    // The second line stops one pixel short of the first.
    EXPECT_EQ(At(c.mLeft + 1, 12), c.mColor);
  }
  // Exactly one hundredth already counts as lit.
  mpSkin->DrawGreenLed(*mpSurface, TRect{70, 10, 12, 8}, 0.01f);
  EXPECT_NE(At(75, 14), back);
}

TEST_F(SkinSlidersTest, ValueBoxesShowTheirTextInTheBoxColours) {
  const TColor back = Main(TSkinColors::kValueBoxBack);
  const TColor font = Main(TSkinColors::kValueBoxFont);
  mpSkin->DrawValueBox(*mpSurface, TRect{10, 10, 60, 18}, Text("12.5"), 1);
  // The column fits right alignment with glyphs 7 wide and a margin of 2: 70 - 4 * 7 - 2 = 40.
  EXPECT_EQ(mpSurface->mTexts, (std::vector<std::string>{"40,12:12.5"}));
  ASSERT_EQ(mpSurface->mTextStyles.size(), 1u);
  EXPECT_EQ(mpSurface->mTextStyles[0].mColor, font);
  EXPECT_EQ(mpSurface->mTextStyles[0].mRole, TFontRole::kMonospaced);
  EXPECT_EQ(At(40, 20), back);
  EXPECT_EQ(At(10, 20), mpSkin->ShadowColor(back));
  const float bevel = Colors().ButtonBevalAmount().Value();
  // Two highlight lines lie below the top border, made from the back colour at four and at two
  // times its strength and laid over it with 0.35 and 0.55 opacity. Several roundings add up, so
  // the comparison allows a difference of one.
  EXPECT_TRUE(IsNearColor(At(40, 11), BlendColors(ScaleColor(ScaleColor(back, 4.0f), bevel), back,
                                                  OpacityWeight(0.35f))));
  EXPECT_TRUE(IsNearColor(At(40, 12), BlendColors(ScaleColor(ScaleColor(back, 2.0f), bevel), back,
                                                  OpacityWeight(0.55f))));

  const TColor dimmed = BlendColors(font, back, 89);
  const struct {
    bool mChooser;
    TRect mRect;
    TRect mTextRect;
    bool mEnabled;
    bool mFramed;
    std::vector<std::string> mTexts;
    TColor mTextColor;
    TFontRole mRole;
  } cases[] = {
      {false, {10, 40, 2, 18}, {10, 40, 60, 18}, true, false, {}, font, TFontRole::kBold},
      {false, {10, 40, 60, 2}, {10, 40, 60, 18}, true, false, {}, font, TFontRole::kBold},
      {false, {10, 40, 60, 18}, {10, 40, 2, 18}, true, true, {}, font, TFontRole::kBold},
      {false, {10, 40, 60, 18}, {10, 40, 60, 18}, true, true, {"13,42:v"}, font, TFontRole::kBold},
      {false, {10, 40, 60, 18}, {20, 40, 3, 3}, false, true, {"23,35:v"}, dimmed, TFontRole::kBold},
      {true, {10, 40, 60, 18}, {10, 40, 4, 18}, true, true, {}, font, TFontRole::kStandard},
      {true,
       {10, 40, 60, 18},
       {10, 40, 60, 18},
       true,
       true,
       {"14,42:v"},
       font,
       TFontRole::kStandard},
      {true,
       {10, 40, 60, 18},
       {10, 40, 60, 18},
       false,
       true,
       {"14,42:v"},
       dimmed,
       TFontRole::kStandard},
      // The chooser has no size test of its own.
      {true, {10, 40, 3, 3}, {10, 40, 3, 3}, true, true, {}, font, TFontRole::kStandard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mChooser ? "chooser " : "box ") + SliderRectText(c.mRect) +
                 " text " + SliderRectText(c.mTextRect));
    mpSurface->Clear();
    if (c.mChooser) {
      mpSkin->DrawChooserBox(*mpSurface, c.mRect, c.mTextRect, Text("v"), 0, c.mEnabled);
    } else {
      mpSkin->DrawTexturedValueBox(*mpSurface, c.mRect, c.mTextRect, Text("v"), 0, TFontRole::kBold,
                                   c.mEnabled);
    }
    EXPECT_EQ(!mpSurface->mOutlines.empty(), c.mFramed);
    EXPECT_EQ(mpSurface->mTexts, c.mTexts);
    // Runs zero times when no text is expected; the comparison of mTexts above covers that case.
    for (const auto& style : mpSurface->mTextStyles) {
      EXPECT_EQ(style.mColor, c.mTextColor);
      EXPECT_EQ(style.mRole, c.mRole);
    }
  }
}

TEST_F(SkinSlidersTest, SelectionsAndTooltipsTakeTheirThemeColours) {
  const struct {
    int mKind;  // 0 selection, 1 standby, 2 tooltip
    TRect mRect;
    float mOpacity;
    int mBack;
    int mFont;
    bool mHasText;
  } cases[] = {
      {0, {10, 10, 40, 16}, 1.0f, TSkinColors::kSelectionBack, TSkinColors::kSelectionFont, true},
      {1,
       {10, 10, 40, 16},
       1.0f,
       TSkinColors::kStandBySelectionBack,
       TSkinColors::kStandBySelectionFont,
       true},
      {0, {10, 10, 40, 4}, 1.0f, TSkinColors::kSelectionBack, TSkinColors::kSelectionFont, false},
      {0, {10, 10, 4, 16}, 1.0f, TSkinColors::kSelectionBack, TSkinColors::kSelectionFont, false},
      {0, {10, 10, 40, 16}, 0.5f, TSkinColors::kSelectionBack, TSkinColors::kSelectionFont, true},
      {2, {10, 10, 40, 16}, 1.0f, TSkinColors::kToolTipBack, TSkinColors::kToolTipFont, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mKind) + " " + SliderRectText(c.mRect) + " " +
                 std::to_string(c.mOpacity));
    mpSurface->Clear();
    switch (c.mKind) {
      case 0: mpSkin->DrawSelection(*mpSurface, c.mRect, Text("x"), 0, c.mOpacity); break;
      case 1: mpSkin->DrawStandbySelection(*mpSurface, c.mRect, Text("x"), 0, c.mOpacity); break;
      default: mpSkin->DrawToolTip(*mpSurface, c.mRect, Text("x"), 0); break;
    }
    const TColor back = Main(c.mBack);
    // Read in the middle of the rect. The surface was cleared to the sentinel, so at half opacity
    // the expected colour is a mix with it.
    EXPECT_TRUE(IsNearColor(At(c.mRect.mX + c.mRect.mWidth / 2, c.mRect.mY + c.mRect.mHeight / 2),
                            BlendColors(back, kSliderSentinel, OpacityWeight(c.mOpacity))));
    if (c.mKind == 2) {
      // The tooltip's left edge is a dimmed form of its back colour.
      EXPECT_EQ(At(10, 12), mpSkin->DimColor(back));
    }
    // Ends the test on a wrong count, because the checks below read the first entry.
    ASSERT_EQ(mpSurface->mTextStyles.size(), c.mHasText ? 1u : 0u);
    if (c.mHasText) {
      EXPECT_EQ(mpSurface->mTextStyles[0].mColor, Main(c.mFont));
      EXPECT_EQ(mpSurface->mTextStyles[0].mRole, TFontRole::kStandard);
    }
  }
}

// Every operation of the group drawn twice with a texture set: once the
// textures are prepared, a redraw allocates nothing.
TEST_F(SkinSlidersTest, RedrawingAllocatesNothingOncePrepared) {
  MakeTextureSet("Test");
  const TSkin& skin = Skin("Test");
  // A plain memory surface, not the logging one, whose growing lists would allocate on a redraw
  // and spoil the count.
  TPtr<TMemorySurface> surface = MakeLockedSurface(400, 200, TPixelFormatId::kBgra32);
  TSurface& s = *surface;
  TSkin::TMeterRamp ramp;
  // The ramp, the text and the colour are made before anything is counted, so only the drawing
  // itself is measured.
  skin.BuildMeterRamp(ramp, TSkin::kMeterRampLevel, 100);
  const TString text = Text("0.5 dB");
  const TColor color(9, 9, 9);
  // The lambdas refer to the locals above, which outlive the table. Operations that have no state
  // ignore the flags and are simply repeated.
  const struct {
    const char* mName;
    std::function<void(bool highlighted, bool enabled)> mDraw;
  } operations[] = {
      {"HSlider",
       [&](bool h, bool e) {
         skin.DrawHSlider(s, TRect{0, 0, 120, 18}, 60, h, e, 0);
       }},
      {"bipolar HSlider",
       [&](bool h, bool e) {
         skin.DrawHSlider(s, TRect{0, 0, 120, 18}, 90, h, e, 1);
       }},
      {"VSlider",
       [&](bool h, bool e) {
         skin.DrawVSlider(s, TRect{130, 0, 18, 80}, 40, h, e, 0);
       }},
      {"HMiniSlider",
       [&](bool h, bool e) {
         skin.DrawHMiniSlider(s, TRect{0, 30, 60, 8}, 30, h, e, 0);
       }},
      {"VMiniSlider",
       [&](bool h, bool e) {
         skin.DrawVMiniSlider(s, TRect{160, 0, 8, 60}, 50, h, e, 1);
       }},
      {"VolumeSlider",
       [&](bool h, bool e) {
         skin.DrawVolumeSlider(s, TRect{180, 0, 30, 80}, 40, h, e);
       }},
      {"RotaryKnob",
       [&](bool h, bool e) {
         skin.DrawRotaryKnob(s, TRect{220, 0, 40, 40}, 0.6f, h, e);
       }},
      {"TexturedValueBox",
       [&](bool, bool e) {
         skin.DrawTexturedValueBox(s, TRect{0, 100, 60, 18}, TRect{0, 100, 60, 18}, text, 1,
                                   TFontRole::kStandard, e);
       }},
      {"ChooserBox",
       [&](bool, bool e) {
         skin.DrawChooserBox(s, TRect{70, 100, 60, 18}, TRect{70, 100, 60, 18}, text, 2, e);
       }},
      {"ValueBox",
       [&](bool, bool) {
         skin.DrawValueBox(s, TRect{140, 100, 60, 18}, text, 1);
       }},
      {"HMeterBack",
       [&](bool, bool) {
         skin.DrawHMeterBack(s, TRect{0, 50, 100, 8});
       }},
      {"LightHMeterBack",
       [&](bool, bool) {
         skin.DrawLightHMeterBack(s, TRect{0, 50, 100, 8});
       }},
      {"HMeterBar",
       [&](bool, bool) {
         skin.DrawHMeterBar(s, TRect{0, 60, 100, 8}, ramp);
       }},
      {"VMeterBack",
       [&](bool, bool) {
         skin.DrawVMeterBack(s, TRect{270, 0, 8, 100});
       }},
      {"LightVMeterBack",
       [&](bool, bool) {
         skin.DrawLightVMeterBack(s, TRect{280, 0, 8, 100});
       }},
      {"VMeterBar",
       [&](bool, bool) {
         skin.DrawVMeterBar(s, TRect{290, 0, 8, 100}, ramp);
       }},
      {"GreenLed",
       [&](bool, bool) {
         skin.DrawGreenLed(s, TRect{0, 80, 12, 8}, 0.5f);
       }},
      {"RedLed",
       [&](bool, bool) {
         skin.DrawRedLed(s, TRect{20, 80, 12, 8}, 1.0f);
       }},
      {"Led",
       [&](bool, bool) {
         skin.DrawLed(s, TRect{40, 80, 12, 8}, color, color);
       }},
      {"Selection",
       [&](bool, bool) {
         skin.DrawSelection(s, TRect{0, 130, 100, 16}, text, 0, 1.0f);
       }},
      {"StandbySelection",
       [&](bool, bool) {
         skin.DrawStandbySelection(s, TRect{0, 150, 100, 16}, text, 2, 0.5f);
       }},
      {"DashedFrame",
       [&](bool, bool) {
         skin.DrawDashedFrame(s, TRect{200, 130, 60, 30});
       }},
      {"DashedFrameInColor",
       [&](bool, bool) {
         skin.DrawDashedFrameInColor(s, TRect{200, 130, 60, 30}, color);
       }},
      {"RoundedDashedFrame",
       [&](bool, bool) {
         skin.DrawRoundedDashedFrame(s, TRect{270, 130, 60, 30}, color);
       }},
      {"DoubleDashedFrame",
       [&](bool, bool) {
         skin.DrawDoubleDashedFrame(s, TRect{340, 130, 50, 30}, color);
       }},
      {"ToolTip",
       [&](bool, bool) {
         skin.DrawToolTip(s, TRect{110, 130, 80, 16}, text, 1);
       }},
  };
  for (const auto& operation : operations) {
    SCOPED_TRACE(operation.mName);
    // Goes through all four combinations of the flags, so anything prepared separately for a state
    // is ready after the first pass.
    const auto drawStates = [&] {
      for (const bool highlighted : {false, true}) {
        for (const bool enabled : {false, true}) {
          operation.mDraw(highlighted, enabled);
        }
      }
    };
    drawStates();
    // Taken after the first pass, which may allocate, and before the second, which must not.
    const uint64_t before = AllocationCounter::ThreadCount();
    drawStates();
    EXPECT_EQ(AllocationCounter::ThreadCount() - before, 0u);
  }
}

// A slider bitmap that exists but cannot be read fails the slider's draw
// with the load message; what needs no such bitmap draws.
TEST_F(SkinSlidersTest, AnUnreadableSliderBitmapFailsTheSliderDraw) {
  MakeTextureSet("Broken", "HSliderBlending.bmp");
  const std::string path = WriteFile("Skin/Textures/Broken/HSliderBlending.bmp", "broken");
  const TSkin& skin = Skin("Broken");
  // Completeness does not depend on the file being readable, so the failure can only come from the
  // draw.
  ASSERT_TRUE(TSkin::IsTextureSetComplete(Text("Broken")));
  // The same skin must keep drawing the vertical slider and the value box, so one bad bitmap does
  // not block the others.
  EXPECT_NO_THROW(skin.DrawVSlider(*mpSurface, TRect{10, 10, 18, 60}, 20, false, true, 0));
  EXPECT_NO_THROW(skin.DrawValueBox(*mpSurface, TRect{40, 10, 60, 18}, Text("1"), 0));
  try {
    skin.DrawHSlider(*mpSurface, TRect{10, 80, 100, 18}, 50, false, true, 0);
    ADD_FAILURE() << "no exception";
  } catch (const TReadableException& exception) {
    // Looks for the text anywhere in the message, so words may stand before or after it.
    EXPECT_NE(Utf8(exception.Message()).find("Failed to load the resource file: '" + path + "'"),
              std::string::npos);
  }
}

// The gallery section on the flat set and on a texture set, in the test
// theme and a dark one, at 100 and 200 %: written below test-tmp to look
// at.
TEST_F(SkinSlidersTest, DrawsScreenshotsOfTheSliderSection) {
  MakeTextureSet("Test");
  const std::string dark =
      WriteFile("dark-sliders.xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SkinColors doc_version=\"12\">"
                "<Body_Back>52,56,64</Body_Back><Main_Back>30,30,34</Main_Back>"
                "<Button_Back>80,84,96</Button_Back><Slider>200,120,40</Slider>"
                "<ValueBox_Back>24,26,30</ValueBox_Back><ValueBox_Font>230,200,120</ValueBox_Font>"
                "<Main_Font>220,220,210</Main_Font><Selection_Back>60,90,150</Selection_Back>"
                "<Selection_Font>240,240,240</Selection_Font>"
                "<StandBy_Selection_Back>70,72,80</StandBy_Selection_Back>"
                "<ToolTip_Back>60,60,52</ToolTip_Back><ToolTip_Font>230,230,220</ToolTip_Font>"
                "<TextureSet>Test</TextureSet></SkinColors>\n");
  // The order matters: the dark file replaces the colours of the fixture, and nothing restores
  // them within this test.
  for (const char* theme : {"test", "dark"}) {
    if (std::string(theme) == "dark") {
      Colors().LoadFromFile(Text(dark));
    }
    for (const char* set : {"Test", "None"}) {
      // The returned skin is dropped and DrawSliderSection is not handed one. The call comes after
      // the dark colours are loaded, because that file names a texture set of its own.
      Skin(set);
      for (const int scale : {1, 2}) {
        TPtr<TMemorySurface> surface =
            MakeLockedSurface(1420 * scale, 440 * scale, TPixelFormatId::kBgra32);
        surface->Fill(Main(TSkinColors::kBodyBack));
        const int bottom = SkinGallery::DrawSliderSection(*surface, 8 * scale, 1420 * scale, scale);
        // The section starts at 8 and must end above 400 and no lower than 440, both times the
        // scale, so 800 to 880 at 200 %. That notices both missing rows and ones running off the
        // surface.
        EXPECT_GT(bottom, 400 * scale);
        EXPECT_LE(bottom, 440 * scale);
        const std::string name =
            std::string("sliders-") + theme + "-" + set + "-" + std::to_string(scale * 100);
        EXPECT_FALSE(WriteScreenshot(*surface, name).empty());
      }
    }
  }
}

}  // namespace

}  // namespace velmora
