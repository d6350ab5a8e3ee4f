/*
 * Exercises TAudioMeterView through a fake owner: the meter polls a TMeterSource through plain
 * callbacks, and the tests check what it computes, invalidates, paints and passes back. A test
 * sets numbers in the source and then calls Refresh, or Draw with its refresh pass, because the
 * meter learns of a change only by asking. Geometry and level mapping are compared as exact
 * numbers, painting by single pixels against the skin's ramp and colours, and invalidation by the
 * frame's dirty rectangles. The later tests cover clicks, the clip state and the mode menu,
 * including a mode shared by two meters through one observable.
 */
#include "editors/envelopes_presets/AudioMeterView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "editors/envelopes_presets/MeterTestSupport.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/ControlTestSupport.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;

// What the owner of a meter reports, and what the meter did with it.
struct TMeterSource {
  // Levels, peaks and the marker share one linear scale on which kFull is the top; the mode
  // decides how a level becomes pixels.
  float mLeft = 0.0f;
  float mRight = 0.0f;
  float mLeftPeak = 0.0f;
  float mRightPeak = 0.0f;
  bool mClipped = false;
  float mMarker = 0.0f;
  // Counts the polls, so that a test can prove that a meter did not ask at all.
  int mLevelCalls = 0;
  std::vector<TPoint> mClicks;

  // The meter hands back the owner pointer it was built with, which must therefore be a
  // TMeterSource. All five outputs are written on each call.
  static void Levels(void* owner, float* left, float* right, float* leftPeak, float* rightPeak,
                     bool* clipped) {
    auto* source = static_cast<TMeterSource*>(owner);
    ++source->mLevelCalls;
    *left = source->mLeft;
    *right = source->mRight;
    *leftPeak = source->mLeftPeak;
    *rightPeak = source->mRightPeak;
    *clipped = source->mClipped;
  }
  static void Marker(void* owner, float* value) {
    *value = static_cast<TMeterSource*>(owner)->mMarker;
  }
  // Keeps the point as the meter passes it, without converting it, so the tests see which
  // coordinates the meter uses.
  static void Click(void* owner, int32_t x, int32_t y, int32_t /*flags*/) {
    static_cast<TMeterSource*>(owner)->mClicks.push_back(TPoint{x, y});
  }
  // Sets the peaks along with the levels. A test that wants levels without peaks has to zero
  // everything first and then set mLeft and mRight.
  void SetAll(float level) { mLeft = mRight = mLeftPeak = mRightPeak = level; }
};

// Full scale of the levels: in linear mode 32768 fills the bar and 16384 fills half of it.
constexpr float kFull = 32768.0f;

// Places meters fed by mSource in the fixture's window. All of them share that one source, so a
// change made for one meter reaches the others at their next refresh too.
class AudioMeterViewTest : public ControlsFixture {
 protected:
  AudioMeterViewTest() {
    // A filled background in a known skin colour lies under the meters. The invalidation makes the
    // next Draw paint it.
    mpFrame->mSetup.mHasColor = true;
    mpFrame->mSetup.mColor = MainThemeColor(TSkinColors::kBodyBack);
    mpFrame->Invalidate();
  }
  // Tests that loop over cases place each new meter where the last one was, so the old one has to
  // leave the frame first. The invalidation repaints the area it covered.
  void Remove(TView* meter) {
    mpFrame->RemoveChild(meter);
    mpFrame->Invalidate();
  }
  // Builds a meter owned by mSource. Without `mode` the meter keeps a mode of its own, and without
  // `marker` it gets no marker callback, so pixel tests that don't ask for a marker have none in
  // the way.
  TPtr<TAudioMeterView> Meter(const TRect& rect, TObservableMeterMode* mode = nullptr,
                              bool marker = false) {
    return Place(TPtr<TAudioMeterView>(new TAudioMeterView(&TMeterSource::Levels,
                                                           marker ? &TMeterSource::Marker : nullptr,
                                                           &TMeterSource::Click, &mSource, mode)),
                 rect);
  }
  // Runs a frame (with its refresh pass) and paints it.
  TMemorySurface* Draw() { return mRig.Draw(mpWindow.Get()); }
  // What one refresh after `change` invalidates, alone: the frame before
  // is painted first.
  template <typename TChange>
  std::vector<TRect> RefreshAndTakeDirty(TAudioMeterView& meter, TChange change) {
    // Paints everything pending, so the rectangles collected below can come only from `change`.
    // The check after it fails if something was left over.
    Draw();
    EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
    change();
    // Refreshes this meter directly instead of through Draw, which would paint the rectangles away
    // before they could be read. Other meters are not refreshed here and add nothing to the
    // result.
    meter.Refresh();
    std::vector<TRect> rects;
    for (const TRect& rect : mpFrame->DirtyRects()) rects.push_back(rect);
    return rects;
  }
  // `count` has to equal the length of the bar, since the tests then use the pixel's position
  // along the bar as the index into the ramp.
  static TSkin::TMeterRamp Ramp(TSkin::TMeterRampKind kind, int count) {
    TSkin::TMeterRamp ramp;
    TSkin::Instance()->BuildMeterRamp(ramp, kind, count);
    return ramp;
  }
  // A pixel of a lit bar shows the ramp's colour there on one stripe and
  // 85 % of it on the other.
  static bool IsRampColor(const TColor& pixel, const TColor& ramp) {
    return pixel == ramp || pixel == ScaleColor(ramp, 0.85f);
  }
  void Screenshot(const std::string& name) {
    // A failed ASSERT leaves only this helper; the calling test runs on with the failure recorded.
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "meter-screenshots", name).empty());
  }

  // The open context menus of the window.
  std::vector<TContextMenu*> Menus() const { return MeterTest::OpenMenusOf(*mpWindow); }
  // A right click as the mouse handler sends it: the press with the button
  // held, then the release.
  bool RightClick(int32_t x, int32_t y) {
    // The result of the press is dropped; the caller learns only whether the release was handled.
    Mouse(x, y, kMouseRightDown, kMouseFlagRightHeld);
    return Mouse(x, y, kMouseRightUp, 0);
  }

  TMeterSource mSource;
};

// Checks the layout for both orientations, with one and two channels, with and without clip box.
// In the 100x18 case the box is a 16-pixel square inset by 1, which leaves 100 - 18 = 82 for the
// bars and puts the box at 83. Two bars of 7 then take rows 1 to 7 and 10 to 16, while a single
// channel takes 16 rows from 2 on.
TEST_F(AudioMeterViewTest, GeometryOfBarsClipBoxAndMarkerFollowsTheLayout) {
  struct TCase {
    TSurfaceSize mSize;
    TAudioMeterView::TChannels mChannels;
    bool mClipBox;
    int32_t mLength;
    TRect mLeft;
    TRect mRight;
    TRect mClip;
    // The marker's rectangle for position 10. Horizontally it starts at x 10; in the vertical
    // cases it lies at y 88 of 100, since positions there count from the bottom up.
    TRect mMarkerAt10;
  };
  const auto both = TAudioMeterView::kChannelsBoth;
  const auto one = TAudioMeterView::kChannelsLeft;
  for (const TCase& c : {
           TCase{{100, 18},
                 both,
                 true,
                 82,
                 {0, 1, 82, 7},
                 {0, 10, 82, 7},
                 {83, 1, 16, 16},
                 {10, 2, 4, 14}},
           TCase{{100, 18}, both, false, 100, {0, 1, 100, 7}, {0, 10, 100, 7}, {}, {10, 2, 4, 14}},
           TCase{{100, 18},
                 one,
                 true,
                 82,
                 {0, 2, 82, 16},
                 {0, 2, 82, 16},
                 {83, 1, 16, 16},
                 {10, 2, 4, 14}},
           TCase{{60, 9}, both, false, 60, {0, 1, 60, 2}, {0, 5, 60, 2}, {}, {10, 2, 4, 5}},
           // Vertical: the clip box on top, the bar region below it.
           TCase{{18, 100},
                 both,
                 true,
                 82,
                 {1, 18, 7, 82},
                 {10, 18, 7, 82},
                 {1, 1, 16, 16},
                 {2, 88, 14, 4}},
           TCase{{18, 100}, one, false, 100, {2, 0, 16, 100}, {2, 0, 16, 100}, {}, {2, 88, 14, 4}},
       }) {
    // A meter starts with its clip box, so the cases without one have to remove it before the
    // geometry is read.
    const TPtr<TAudioMeterView> meter = Meter(TRect{0, 0, c.mSize.mWidth, c.mSize.mHeight});
    meter->SetChannels(c.mChannels);
    if (!c.mClipBox) meter->RemoveClipIndicator();
    // With a single channel both bar rectangles are expected to be the same, not the right one
    // empty.
    const TAudioMeterView::TGeometry g = meter->Geometry();
    const std::string at = std::to_string(c.mSize.mWidth) + "x" + std::to_string(c.mSize.mHeight) +
                           " clip " + std::to_string(c.mClipBox);
    EXPECT_EQ(g.mLength, c.mLength) << at;
    EXPECT_EQ(g.mLeftBar, c.mLeft) << at;
    EXPECT_EQ(g.mRightBar, c.mRight) << at;
    EXPECT_EQ(g.mClipBox, c.mClip) << at;
    EXPECT_EQ(meter->MarkerRect(10), c.mMarkerAt10) << at;
    // The clip indicator lies over the clip box, and only with one.
    EXPECT_EQ(meter->ClipIndicator()->IsVisible(), c.mClipBox) << at;
    if (c.mClipBox) {
      // The indicator is a view of its own, so its place has to agree with the box that the
      // geometry reports.
      EXPECT_EQ(meter->ClipIndicator()->Position(), (TPoint{c.mClip.mX, c.mClip.mY})) << at;
      EXPECT_EQ(meter->ClipIndicator()->Width(), c.mClip.mWidth) << at;
      EXPECT_EQ(meter->ClipIndicator()->ToolTipText(),
                TString(u"Clipping indicator. Click to reset."));
    }
    Remove(meter.Get());
  }
}

// Checks the static mapping from level to lit pixels, which needs no view. Results are rounded
// down to an even count: linear 16384 is 41 of 82 pixels and gives 40. Levels above full scale
// stop at the length of the bar.
TEST_F(AudioMeterViewTest, LevelsMapToEvenPixelsByMode) {
  const float inf = std::numeric_limits<float>::infinity();
  struct TCase {
    float mLevel;
    TAudioTypes::TMeterMode mMode;
    int32_t mPixels;
  };
  constexpr int32_t kLength = 82;
  // 16384 is -6.02 dB: 1 - sqrt(6.02 / 48) of 82 = 52.96, 53 rounds down
  // to the even 52.
  const int32_t half48 = 2 * (int32_t(std::lround((1.0 - std::sqrt(6.0206 / 48.0)) * 82)) / 2);
  // Pins the computed value, so a slip in the formula above shows here and not as a puzzling
  // failure in the table.
  ASSERT_EQ(half48, 52);
  for (const TCase& c : {
           TCase{kFull, TAudioTypes::kMeter24Db, kLength},
           TCase{kFull, TAudioTypes::kMeter48Db, kLength},
           TCase{kFull, TAudioTypes::kMeter96Db, kLength},
           TCase{kFull, TAudioTypes::kMeterLinear, kLength},
           TCase{kFull, TAudioTypes::kMeterDisabled, 0},
           TCase{16384.0f, TAudioTypes::kMeterLinear, 41 - 1},
           TCase{16384.0f, TAudioTypes::kMeter48Db, half48},
           TCase{0.0f, TAudioTypes::kMeter48Db, 0},
           TCase{0.0f, TAudioTypes::kMeterLinear, 0},
           // Bad levels: NaN lights nothing, +inf all, negative nothing.
           TCase{std::nanf(""), TAudioTypes::kMeter48Db, 0},
           TCase{std::nanf(""), TAudioTypes::kMeterLinear, 0},
           TCase{inf, TAudioTypes::kMeter96Db, kLength},
           TCase{inf, TAudioTypes::kMeterLinear, kLength},
           TCase{-inf, TAudioTypes::kMeter24Db, 0},
           TCase{-500.0f, TAudioTypes::kMeterLinear, 0},
           TCase{2.0f * kFull, TAudioTypes::kMeterLinear, kLength},
       }) {
    EXPECT_EQ(TAudioMeterView::LevelToPixels(c.mLevel, c.mMode, kLength), c.mPixels)
        << c.mLevel << " in mode " << int(c.mMode);
  }
  // An even region is filled whole.
  EXPECT_EQ(TAudioMeterView::LevelToPixels(kFull, TAudioTypes::kMeterLinear, 100), 100);
  // Half of 100 is 50 and already even, so nothing is taken off, unlike the 41 of the shorter bar.
  EXPECT_EQ(TAudioMeterView::LevelToPixels(16384.0f, TAudioTypes::kMeterLinear, 100), 50);
}

// Probes single pixels of a meter placed at (10, 10), so each expected point is that origin plus a
// position in the meter.
TEST_F(AudioMeterViewTest, DrawsLitAndEmptyPartsPeakClipBoxAndMarkerInTheSkinColours) {
  const TPtr<TAudioMeterView> meter = Meter(TRect{10, 10, 100, 18}, nullptr, true);
  mSource.mLeft = mSource.mRight = 16384.0f;
  // Three quarters of full scale: 0.75 * 82 = 61.5, which rounds to 62 and is already even. The
  // marker's quarter, 20.5 pixels, ends at 20.
  mSource.mLeftPeak = mSource.mRightPeak = 24576.0f;
  mSource.mMarker = 8192.0f;
  meter->SetMeterMode(TAudioTypes::kMeterLinear);
  meter->Refresh();
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  const TSkin::TMeterRamp ramp = Ramp(TSkin::kMeterRampLevel, 82);
  // Bars of 82: lit to 40 (41 rounds to the even 40), peak at 62.
  for (int32_t y : {1, 4, 7, 10, 13, 16}) {
    // The rows are the first, middle and last of each bar: 1, 4 and 7 on the left one, 10, 13 and
    // 16 on the right one.
    EXPECT_TRUE(IsRampColor(surface->Pixel(TPoint{10 + 5, 10 + y}), ramp[5])) << y;
    EXPECT_TRUE(IsRampColor(surface->Pixel(TPoint{10 + 39, 10 + y}), ramp[39])) << y;
    // Position 45 lies past the lit 40 pixels and before the peak, so it must show neither.
    EXPECT_FALSE(IsRampColor(surface->Pixel(TPoint{10 + 45, 10 + y}), ramp[45])) << y;
    // The peak is a strip of 2 pixels that ends at its position, here 60 and 61 for a peak at 62.
    EXPECT_EQ(surface->Pixel(TPoint{10 + 60, 10 + y}), VuThemeColor(TSkinColors::kVuMeterPeak));
    EXPECT_EQ(surface->Pixel(TPoint{10 + 61, 10 + y}), VuThemeColor(TSkinColors::kVuMeterPeak));
  }
  const TColor normal = VuThemeColor(TSkinColors::kVuMeterBackNormal);
  // The clip box covers 83 to 98. Position 90 is inside it, and 83 is its left edge, drawn in the
  // same colour divided by 1.25.
  EXPECT_EQ(surface->Pixel(TPoint{10 + 90, 10 + 9}), normal);
  EXPECT_EQ(surface->Pixel(TPoint{10 + 83, 10 + 9}), DivideColor(normal, 1.25f));
  // The marker at 20: dots left and right of its rectangle {20, 2, 4, 14}.
  const TColor font = MainThemeColor(TSkinColors::kBodyFont);
  // Row 8 falls in the gap between the two bars, so no lit bar pixel can be mistaken for the
  // marker's dots.
  EXPECT_EQ(surface->Pixel(TPoint{10 + 18, 10 + 8}), font);
  EXPECT_EQ(surface->Pixel(TPoint{10 + 24, 10 + 8}), font);
  Screenshot("linear-half-peak-marker");

  // The flag in the source changes nothing by itself; the refresh fetches it, and the box then
  // takes the other colour.
  mSource.mClipped = true;
  meter->Refresh();
  surface = Draw();
  const TColor clipped = VuThemeColor(TSkinColors::kVuMeterBackClipped);
  EXPECT_EQ(surface->Pixel(TPoint{10 + 90, 10 + 9}), clipped);
  EXPECT_EQ(surface->Pixel(TPoint{10 + 83, 10 + 9}), DivideColor(clipped, 1.25f));
  Screenshot("linear-half-clipped");
}

// An inverted meter lights what a normal one leaves dark. The centre layout lights the stretch
// between the level and the middle: at 0.8 of 100 pixels that is about 50 to 80, at 0.2 about 20
// to 50, and at one half just a few pixels around the middle. The probes keep a pixel or more away
// from the exact ends.
TEST_F(AudioMeterViewTest, InvertedAndCentreZeroLayoutsLightTheirOwnParts) {
  struct TCase {
    const char* mName;
    bool mInverted;
    bool mCentreZero;
    float mLevel;
    std::vector<int32_t> mLit;
    std::vector<int32_t> mDark;
  };
  // Bars of 100 (no clip box), linear.
  for (const TCase& c : {
           TCase{"normal-full", false, false, kFull, {0, 50, 99}, {}},
           TCase{"normal-silent", false, false, 0.0f, {}, {0, 50, 99}},
           TCase{"inverted-silent", true, false, 0.0f, {0, 50, 99}, {}},
           TCase{"inverted-full", true, false, kFull, {}, {0, 50, 99}},
           TCase{"inverted-quarter", true, false, kFull / 4, {25, 99}, {0, 23}},
           TCase{"centre-half", false, true, kFull / 2, {49, 50}, {0, 47, 52, 99}},
           TCase{"centre-high", false, true, kFull * 0.8f, {49, 60, 79}, {0, 40, 81, 99}},
           TCase{"centre-low", false, true, kFull * 0.2f, {20, 40, 50}, {0, 18, 52, 99}},
       }) {
    const TPtr<TAudioMeterView> meter = Meter(TRect{10, 10, 100, 18});
    meter->RemoveClipIndicator();
    meter->SetMeterMode(TAudioTypes::kMeterLinear);
    if (c.mInverted) meter->SetInverted();
    if (c.mCentreZero) meter->UseAlternateLayout();
    // Zeroes the peaks, and only then are the levels set. With peaks at full level the peak strip
    // would cover the last two pixels, and position 99 would not show the ramp.
    mSource.SetAll(0.0f);
    mSource.mLeft = mSource.mRight = c.mLevel;
    meter->Refresh();
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    const TSkin::TMeterRamp ramp = Ramp(TSkin::kMeterRampLevel, 100);
    // y 13 is row 3 of the meter and so lies inside the left bar, rows 1 to 7.
    for (int32_t x : c.mLit) {
      EXPECT_TRUE(IsRampColor(surface->Pixel(TPoint{10 + x, 13}), ramp[x])) << c.mName << " " << x;
    }
    // Only the absence of the ramp's colour is checked, so these cases do not fix the colour of
    // the unlit part.
    for (int32_t x : c.mDark) {
      EXPECT_FALSE(IsRampColor(surface->Pixel(TPoint{10 + x, 13}), ramp[x])) << c.mName << " " << x;
    }
    Screenshot(c.mName);
    Remove(meter.Get());
  }
}

// Writes pictures to look at and compares them with nothing. It fails only if no surface is drawn
// or writing one gives an empty result.
TEST_F(AudioMeterViewTest, ScreenshotsOfModesStylesAndLayouts) {
  struct TCase {
    const char* mName;
    TRect mRect;
    TAudioTypes::TMeterMode mMode;
    int32_t mStyle;
    TAudioMeterView::TChannels mChannels;
    bool mClipped;
  };
  // The two channels get different levels and peaks, so that a swap of left and right can be seen
  // in the pictures.
  mSource.mLeft = 12000.0f;
  mSource.mRight = 6000.0f;
  mSource.mLeftPeak = 20000.0f;
  mSource.mRightPeak = 9000.0f;
  for (const TCase& c : {
           TCase{"mode1-style0",
                 {10, 10, 180, 18},
                 TAudioTypes::kMeter24Db,
                 0,
                 TAudioMeterView::kChannelsBoth,
                 false},
           TCase{"mode2-style1",
                 {10, 10, 180, 18},
                 TAudioTypes::kMeter48Db,
                 1,
                 TAudioMeterView::kChannelsBoth,
                 true},
           TCase{"mode3-style2",
                 {10, 10, 180, 18},
                 TAudioTypes::kMeter96Db,
                 2,
                 TAudioMeterView::kChannelsBoth,
                 false},
           TCase{"mode4-mono",
                 {10, 10, 180, 16},
                 TAudioTypes::kMeterLinear,
                 0,
                 TAudioMeterView::kChannelsLeft,
                 true},
           TCase{"vertical-stereo",
                 {90, 5, 18, 90},
                 TAudioTypes::kMeter48Db,
                 0,
                 TAudioMeterView::kChannelsBoth,
                 true},
           TCase{"vertical-mono",
                 {90, 5, 12, 90},
                 TAudioTypes::kMeter24Db,
                 1,
                 TAudioMeterView::kChannelsLeft,
                 false},
       }) {
    const TPtr<TAudioMeterView> meter = Meter(c.mRect);
    meter->SetMeterMode(c.mMode);
    meter->SetMeterStyle(c.mStyle);
    meter->SetChannels(c.mChannels);
    // Set for every case, since the source outlives the meters and would otherwise carry the clip
    // flag over from the case before.
    mSource.mClipped = c.mClipped;
    meter->Refresh();
    Screenshot(c.mName);
    Remove(meter.Get());
  }
}

// Compares the dirty rectangles after one small change at a time. A level that moves from 20 to 30
// pixels invalidates the 10 pixels between and 2 more on each side, 14 in all, and only in the bar
// that changed.
TEST_F(AudioMeterViewTest, RefreshInvalidatesOnlyWhatMoved) {
  const TPtr<TAudioMeterView> meter = Meter(TRect{10, 10, 100, 18}, nullptr, true);
  meter->SetMeterMode(TAudioTypes::kMeterLinear);
  // Bars of 82 at y 1 and 10, 7 high; levels in steps of 1/82 of full.
  const float pixel = kFull / 82.0f;
  mSource.mLeft = 20 * pixel;
  meter->Refresh();
  // Less than a step: nothing.
  EXPECT_TRUE(RefreshAndTakeDirty(*meter, [&] { mSource.mLeft = 20.9f * pixel; }).empty());
  // From 20 to 30: the strip 18..32 of the left bar.
  EXPECT_EQ(RefreshAndTakeDirty(*meter, [&] { mSource.mLeft = 30 * pixel; }),
            (std::vector<TRect>{TRect{10 + 18, 11, 14, 7}}));
  // The right peak appears at 40: its 2-pixel strip only.
  EXPECT_EQ(RefreshAndTakeDirty(*meter, [&] { mSource.mRightPeak = 40 * pixel; }),
            (std::vector<TRect>{TRect{10 + 38, 20, 2, 7}}));
  // The marker moves from 0 to 10: both rectangles grown by 2 (the old one
  // clipped by the meter's left edge).
  const std::vector<TRect> marker =
      RefreshAndTakeDirty(*meter, [&] { mSource.mMarker = 10 * pixel; });
  // At 0 the marker is {0, 2, 4, 14}; grown by 2 it would start at -2, and the cut at the meter's
  // edge leaves 6 of the 8 columns. At 10 it starts at 8 and keeps all 8. Only the presence of
  // both is checked, not their order.
  for (const TRect& expected : {TRect{10, 10, 6, 18}, TRect{10 + 8, 10, 8, 18}}) {
    EXPECT_NE(std::find(marker.begin(), marker.end(), expected), marker.end())
        << expected.mX << "," << expected.mY;
  }
  // A vertical meter with clip box invalidates where it draws: below the
  // box, from the bottom (the widening clipped by the meter's bottom edge).
  const TPtr<TAudioMeterView> vertical = Meter(TRect{150, 0, 18, 100});
  vertical->SetMeterMode(TAudioTypes::kMeterLinear);
  // The horizontal meter reads the same source. The Draw below lets it take the reset values
  // before the vertical meter is measured.
  mSource.SetAll(0.0f);
  mSource.mMarker = 0.0f;
  Draw();
  // The bar region runs from 18 to 100 and fills from the bottom. Ten pixels of level and 2 of
  // widening make the strip 12 high, from y 88 on.
  EXPECT_EQ(RefreshAndTakeDirty(*vertical, [&] { mSource.mLeft = 10 * pixel; }),
            (std::vector<TRect>{TRect{150 + 1, 18 + 82 - 12, 7, 12}}));
  // The clip flag turning on invalidates the whole meter.
  EXPECT_EQ(RefreshAndTakeDirty(*vertical, [&] { mSource.mClipped = true; }),
            (std::vector<TRect>{TRect{150, 0, 18, 100}}));
}

// Covers three reasons for a meter to stay idle: the disabled mode, an empty size and missing
// callbacks.
TEST_F(AudioMeterViewTest, DisabledEmptyOrCallbacklessMetersPollAndDrawNothing) {
  const TPtr<TAudioMeterView> meter = Meter(TRect{10, 10, 100, 18});
  meter->SetMeterMode(TAudioTypes::kMeterDisabled);
  EXPECT_TRUE(RefreshAndTakeDirty(*meter, [&] { mSource.SetAll(kFull); }).empty());
  // Still zero although the helper ran a frame and a direct refresh: a disabled meter does not
  // even ask its owner.
  EXPECT_EQ(mSource.mLevelCalls, 0);
  meter->SetMeterMode(TAudioTypes::kMeter48Db);
  // Has to follow the mode change before any frame runs. A frame in between would find an enabled
  // meter with an area and poll the source.
  meter->SetSize(0, 18);
  EXPECT_TRUE(RefreshAndTakeDirty(*meter, [&] { mSource.SetAll(kFull / 2); }).empty());
  EXPECT_EQ(mSource.mLevelCalls, 0);
  // Without callbacks the meter stays dark and nothing crashes.
  const TPtr<TAudioMeterView> bare =
      Place(TPtr<TAudioMeterView>(new TAudioMeterView(nullptr, nullptr, nullptr, nullptr, nullptr)),
            TRect{10, 40, 100, 18});
  EXPECT_TRUE(RefreshAndTakeDirty(*bare, [] {}).empty());
  // The press counts as handled even though there is no click callback to call.
  EXPECT_TRUE(Mouse(20, 45, kMouseLeftDown));
  Mouse(20, 45, kMouseLeftUp);
}

// The master meter's start: the clip state cleared and the box gone; with
// click-to-reset a press clears the shown clip state before the owner's
// next report, without it the press only calls back.
TEST_F(AudioMeterViewTest, ResetAndClickToResetClearTheClipState) {
  const TPtr<TAudioMeterView> meter = Meter(TRect{10, 10, 100, 18});
  mSource.mClipped = true;
  meter->Refresh();
  Draw();
  // The plain click has to come first, because click-to-reset is switched on for the second pass
  // and stays on.
  for (const bool clickResets : {false, true}) {
    SCOPED_TRACE(clickResets ? "click resets" : "plain click");
    if (clickResets) meter->EnableClickToReset();
    EXPECT_TRUE(Mouse(20, 15, kMouseLeftDown));
    Mouse(20, 15, kMouseLeftUp);
    // A plain click leaves nothing to repaint, while a resetting one has cleared the shown state
    // and invalidated it.
    EXPECT_EQ(mpFrame->DirtyRects().IsEmpty(), !clickResets);
    mSource.mClipped = true;
    // The refresh pass in this Draw fetches the flag again, so a reset lasts only until the
    // owner's next report of clipping.
    Draw();
  }
  // One click for each pass: the release adds none, and resetting does not replace the callback.
  EXPECT_EQ(mSource.mClicks.size(), 2u);
  EXPECT_EQ(Draw()->Pixel(TPoint{10 + 90, 10 + 9}),
            VuThemeColor(TSkinColors::kVuMeterBackClipped));

  mSource.mClipped = false;
  meter->ResetClipIndicator();
  EXPECT_FALSE(meter->ClipIndicator()->IsVisible());
  EXPECT_TRUE(meter->Geometry().mClipBox.IsEmpty());
  // The bars take over the room of the removed box and grow from 82 to the full 100.
  EXPECT_EQ(meter->Geometry().mLength, 100);
  EXPECT_FALSE(mpFrame->DirtyRects().IsEmpty());
}

TEST_F(AudioMeterViewTest, ARefreshPassOfSteadyMetersAllocatesNothing) {
  std::vector<TPtr<TAudioMeterView>> meters;
  for (int i = 0; i < 16; ++i) {
    // Sixteen strips, each 6 pixels high, are stacked without overlap from y 0 to 95 and read the
    // one source.
    meters.push_back(Meter(TRect{0, i * 6, 100, 6}));
  }
  // The values stay as they are from here on, so the pass that is checked has no change to handle.
  mSource.SetAll(10000.0f);
  ExpectIdleRefreshPass();
}

TEST_F(AudioMeterViewTest, ModeMenuListsTheModesAndSetsTheSharedObservable) {
  TObservableMeterMode mode(TAudioTypes::kMeter48Db);
  // Both meters are given the same observable, so the mode chosen in the menu of one has to reach
  // the other.
  const TPtr<TAudioMeterView> first = Meter(TRect{10, 10, 100, 18}, &mode);
  const TPtr<TAudioMeterView> second = Meter(TRect{10, 40, 100, 18}, &mode);
  EXPECT_EQ(first->MeterMode(), TAudioTypes::kMeter48Db);
  // Disabled menu: nothing opens.
  EXPECT_FALSE(first->HasModeMenu());
  RightClick(20, 15);
  EXPECT_TRUE(Menus().empty());
  ReleaseMouseCapture(0, 0, 0);

  first->EnableModeMenu();
  EXPECT_TRUE(RightClick(20, 15));
  ASSERT_EQ(Menus().size(), 1u);
  TContextMenuMainFrameView* level = Menus()[0]->RootLevel();
  const TMenuEntry::TEntries& entries = level->Content()->Entries();
  // Has to hold before the loop below, which indexes five entries.
  ASSERT_EQ(entries.Count(), 5);
  const char* const names[] = {"Disabled", "-24dB To 0dB", "-48dB To 0dB", "-96dB To 0dB",
                               "Linear"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(entries[i]->mCaption, TString(names[i])) << i;
    // The payload of an entry is its index, which is also the mode it stands for: entry 2 is
    // checked because the observable holds the 48 dB mode. The separator sets the disabled entry
    // apart from the four others.
    EXPECT_EQ(entries[i]->GetMenuCommandPayload(), uint64_t(i));
    EXPECT_EQ(entries[i]->IsChecked(), i == 2) << i;
    EXPECT_EQ(entries[i]->mSeparatorAbove, i == 1) << i;
    EXPECT_TRUE(entries[i]->SeparatorTitle().IsEmpty());
  }
  level->Choose(4);
  EXPECT_EQ(mode.Value(), int(TAudioTypes::kMeterLinear));
  EXPECT_EQ(first->MeterMode(), TAudioTypes::kMeterLinear);
  // The second meter never opened a menu and got its new mode through the observable alone.
  EXPECT_EQ(second->MeterMode(), TAudioTypes::kMeterLinear);

  // A left click reaches the click callback, in view coordinates.
  Mouse(30, 45, kMouseLeftDown);
  Mouse(30, 45, kMouseLeftUp);
  // The second meter starts at (10, 40), so window point (30, 45) becomes (20, 5). It is the only
  // entry: the right clicks on the first meter did not reach the callback.
  EXPECT_EQ(mSource.mClicks, (std::vector<TPoint>{TPoint{20, 5}}));
}

TEST_F(AudioMeterViewTest, AMeterWithoutObservableKeepsItsOwnModeAndOutlivesAGoneObservable) {
  const TPtr<TAudioMeterView> own = Meter(TRect{10, 10, 100, 18});
  own->EnableModeMenu();
  EXPECT_TRUE(RightClick(20, 15));
  ASSERT_EQ(Menus().size(), 1u);
  // Entry 1 is the 24 dB mode. With no observable to write to, the choice has to land in the meter
  // itself.
  Menus()[0]->RootLevel()->Choose(1);
  EXPECT_EQ(own->MeterMode(), TAudioTypes::kMeter24Db);

  // Declared outside the block so that the meter lives longer than the observable it was given.
  // Changing the mode after the block would then expose a pointer to the dead observable.
  TPtr<TAudioMeterView> follower;
  {
    TObservableMeterMode mode(TAudioTypes::kMeter96Db);
    follower = Meter(TRect{10, 40, 100, 18}, &mode);
    EXPECT_EQ(follower->MeterMode(), TAudioTypes::kMeter96Db);
  }
  // The observable is gone: the meter keeps its last mode and still works.
  follower->SetMeterMode(TAudioTypes::kMeterLinear);
  EXPECT_EQ(follower->MeterMode(), TAudioTypes::kMeterLinear);
}

}  // namespace

}  // namespace velmora
