#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gui/views/IncDecButtonPair.h"
#include "gui/widgets/PointingWidgetsTestSupport.h"
#include "gui/widgets/Slider.h"

namespace velmora {

using ViewsTest::CentreOf;

namespace {

using PointingWidgetsTest::PointingFixture;
using ViewTest::ImageOf;
using ViewTest::TRgbImage;

// Three sliders over 0..1 on the fixture's window:
// - a slider at (10, 10), 146 x 18: arrows 27 wide, bar x 37..155, knob
//   track x 46..146 (101 pixels, the knob 18);
// - a mini slider at (10, 40), 60 x 14: bar (14, 44) 52 x 6, knob track x
//   17..62 (46 pixels, the knob 6);
// - a vertical slider at (210, 10), 18 x 120: arrows at the bottom, bar 102
//   high, knob track y 19..102 (84 pixels).
class SliderTest : public PointingFixture {
 protected:
  SliderTest() {
    mpSlider = Place(TPtr<TSlider<float>>(new TSlider<float>(&mValue, kUnit, 0.75f, false)),
                     TRect{10, 10, 146, 18});
    mpMini =
        Place(TPtr<TMiniSlider<float>>(new TMiniSlider<float>(&mMiniValue, kUnit, 0.5f, false)),
              TRect{10, 40, 60, 14});
    mpVertical =
        Place(TPtr<TSlider<float>>(new TSlider<float>(&mVerticalValue, kUnit, 0.5f, false)),
              TRect{210, 10, 18, 120});
  }
  ~SliderTest() override { ReleaseMouseCapture(0, 0, 0); }

  static constexpr TRange<float> kUnit{0.0f, 1.0f};

  TObservableBaseType<float> mValue{0.5f};
  TObservableBaseType<float> mMiniValue{0.5f};
  TObservableBaseType<float> mVerticalValue{0.5f};
  TPtr<TSlider<float>> mpSlider;
  TPtr<TMiniSlider<float>> mpMini;
  TPtr<TSlider<float>> mpVertical;
};

// The centre of a view's rectangle.

TEST_F(SliderTest, ArrowsBarAndKnobTrackSitWhereTheShapeAsks) {
  struct TCase {
    const char* mName;
    TSliderBase<float>* mpSlider;
    TRect mBar, mTrack;
  };
  const TCase cases[] = {
      {"slider", mpSlider.Get(), TRect{37, 10, 119, 18}, TRect{46, 10, 101, 18}},
      {"mini", mpMini.Get(), TRect{14, 44, 52, 6}, TRect{17, 44, 46, 6}},
      {"vertical", mpVertical.Get(), TRect{210, 10, 18, 102}, TRect{210, 19, 18, 84}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    EXPECT_EQ(c.mpSlider->BarRect(), c.mBar);
    EXPECT_EQ(c.mpSlider->KnobTrackRect(), c.mTrack);
  }
  EXPECT_EQ(mpSlider->StepButtons().Position(), (TPoint{0, 0}));
  EXPECT_EQ(mpSlider->StepButtons().Size(), (TSurfaceSize{27, 18}));
  EXPECT_EQ(mpVertical->StepButtons().Position(), (TPoint{0, 102}));
  EXPECT_EQ(mpVertical->StepButtons().Size(), (TSurfaceSize{18, 18}));
  // Without its arrows the bar is the whole slider.
  mpSlider->StepButtons().SetVisible(false);
  EXPECT_EQ(mpSlider->BarRect(), (TRect{10, 10, 146, 18}));
  // The default sizes.
  EXPECT_EQ(TPtr<TSlider<float>>(new TSlider<float>(nullptr, kUnit, 0.0f, false))->Size(),
            (TSurfaceSize{146, 18}));
  EXPECT_EQ(TPtr<TMiniSlider<float>>(new TMiniSlider<float>(nullptr, kUnit, 0.0f, false))->Size(),
            (TSurfaceSize{60, 14}));
}

TEST_F(SliderTest, APressWithinHalfAKnobKeepsTheValueAndBesideItJumps) {
  struct TCase {
    const char* mName;
    TSliderBase<float>* mpSlider;
    TObservableBaseType<float>* mpValue;
    TPoint mPress;
    float mExpected;
  };
  // Each value starts at 0.5: the knob's centre is at x 96 on the slider,
  // x 40 on the mini slider and y 61 on the vertical one.
  const TCase cases[] = {
      {"on the knob", mpSlider.Get(), &mValue, {96, 19}, 0.5f},
      {"8 right", mpSlider.Get(), &mValue, {104, 19}, 0.5f},
      {"8 left", mpSlider.Get(), &mValue, {88, 19}, 0.5f},
      {"9 right", mpSlider.Get(), &mValue, {105, 19}, 59.0f / 101.0f},
      {"9 left", mpSlider.Get(), &mValue, {87, 19}, 41.0f / 101.0f},
      {"far left", mpSlider.Get(), &mValue, {40, 19}, 0.0f},
      {"mini 2 right", mpMini.Get(), &mMiniValue, {42, 47}, 0.5f},
      {"mini 3 right", mpMini.Get(), &mMiniValue, {43, 47}, 26.0f / 46.0f},
      {"vertical 8 below", mpVertical.Get(), &mVerticalValue, {219, 69}, 0.5f},
      {"vertical 9 below", mpVertical.Get(), &mVerticalValue, {219, 70}, 33.0f / 84.0f},
      {"vertical at the top", mpVertical.Get(), &mVerticalValue, {219, 12}, 1.0f},
  };
  for (const bool warping : {false, true}) {
    Warping(warping);
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.mName) + (warping ? " warping" : ""));
      c.mpValue->SetValue(0.5f);
      ASSERT_TRUE(Press(c.mPress.mX, c.mPress.mY));
      ASSERT_TRUE(HoldsMouseCapture(c.mpSlider));
      EXPECT_NEAR(c.mpValue->Value(), c.mExpected, 1e-6);
      EXPECT_NEAR(c.mpSlider->Value(), c.mExpected, 1e-6);
      EXPECT_EQ(ShownCursor(), warping ? TCursor::kEmptyCursor : TCursor::kDefaultCursor);
      Release(c.mPress.mX, c.mPress.mY);
      EXPECT_NEAR(c.mpValue->Value(), c.mExpected, 1e-6);
      EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);
    }
  }
}

TEST_F(SliderTest, WithoutWarpingTheKnobFollowsThePointerWhereItWasGrabbed) {
  // Grabbed 5 pixels right of its centre: the knob keeps that offset.
  ASSERT_TRUE(Press(101, 19));
  DragTo(121, 19);
  EXPECT_NEAR(mValue.Value(), 70.0f / 101.0f, 1e-6);
  DragTo(500, 19);
  EXPECT_EQ(mValue.Value(), 1.0f);
  DragTo(-50, 19);
  EXPECT_EQ(mValue.Value(), 0.0f);
  Release(-50, 19);
  // Upwards grows a vertical slider.
  ASSERT_TRUE(Press(219, 61));
  DragTo(219, 40);
  EXPECT_NEAR(mVerticalValue.Value(), 63.0f / 84.0f, 1e-6);
  Release(219, 40);
}

TEST_F(SliderTest, WarpedStepsMoveByTheDisplacementOver250PixelsAndPutThePointerBack) {
  Warping(true);
  struct TCase {
    int32_t mFlags;
    int32_t mDisplacement;
    float mExpected;
  };
  // The knob track is 101 pixels long: the extent is raised to 250, and
  // Control makes it 25 times longer.
  const TCase cases[] = {
      {kMouseFlagLeftHeld, 10, 0.54f},
      {kMouseFlagLeftHeld, -10, 0.46f},
      {kMouseFlagLeftHeld | kMouseFlagControl, 10, 0.5016f},
      {kMouseFlagLeftHeld | kMouseFlagControl, -25, 0.496f},
      {kMouseFlagLeftHeld, 400, 1.0f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mDisplacement);
    mValue.SetValue(0.5f);
    ASSERT_TRUE(Press(96, 19));
    DragTo(96 + c.mDisplacement, 19, c.mFlags);
    EXPECT_NEAR(mValue.Value(), c.mExpected, 1e-6);
    // The pointer sits on the knob's centre again, in the bar's middle.
    const int32_t knob = 46 + int32_t(c.mExpected * 101.0f);
    EXPECT_EQ(Pointer(), (TPoint{knob, 19}));
    EXPECT_EQ(ShownCursor(), TCursor::kEmptyCursor);
    // The move the warp causes changes nothing.
    DragTo(knob, 19, c.mFlags);
    EXPECT_NEAR(mValue.Value(), c.mExpected, 1e-6);
    Release(knob, 19);
    EXPECT_EQ(Pointer(), (TPoint{knob, 19}));
    EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);
  }
  // A vertical slider moves up with the pointer; its pointer goes back
  // onto the knob along the middle of the bar.
  ASSERT_TRUE(Press(219, 61));
  DragTo(219, 36);
  EXPECT_NEAR(mVerticalValue.Value(), 0.6f, 1e-6);
  EXPECT_EQ(Pointer(), (TPoint{219, 19 + 84 - int32_t(0.6f * 84.0f)}));
  Release(Pointer().mX, Pointer().mY);
}

TEST_F(SliderTest, ABipolarRelativeDragStopsExactlyAtTheMiddle) {
  Warping(true);
  struct TCase {
    bool mBipolar;
    int32_t mDisplacement;
    float mExpected;
  };
  // From -0.05 over -1..1 a pixel is worth 0.008: +6 lands at -0.002,
  // within a pixel of the middle; +5 at -0.01 is not.
  const TCase cases[] = {
      {true, 6, 0.0f},
      {false, 6, -0.002f},
      {true, 5, -0.01f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mBipolar);
    TObservableBaseType<float> value{-0.05f};
    const TPtr<TSlider<float>> slider =
        Place(TPtr<TSlider<float>>(
                  new TSlider<float>(&value, TRange<float>{-1.0f, 1.0f}, 0.0f, c.mBipolar)),
              TRect{10, 70, 146, 18});
    // The knob at 0.475 of 101 pixels: x 93.
    ASSERT_TRUE(Press(93, 79));
    DragTo(93 + c.mDisplacement, 79);
    if (c.mExpected == 0.0f) {
      EXPECT_EQ(value.Value(), 0.0f);
    } else {
      EXPECT_NEAR(value.Value(), c.mExpected, 1e-6);
    }
    Release(Pointer().mX, Pointer().mY);
    mpFrame->RemoveChild(slider.Get());
  }
}

TEST_F(SliderTest, ADoubleClickRestoresTheDefaultOnlyWithoutARelativeStep) {
  Warping(true);
  mValue.SetValue(0.3f);
  // A plain double click: the default, and the capture is given up.
  ASSERT_TRUE(Press(76, 19));
  Release(76, 19);
  ASSERT_TRUE(DoubleClick(76, 19));
  EXPECT_EQ(mValue.Value(), 0.75f);
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);
  Release(76, 19);
  EXPECT_EQ(mValue.Value(), 0.75f);

  // A double click reaching the slider after a relative step keeps the
  // value and the capture.
  mValue.SetValue(0.3f);
  ASSERT_TRUE(Press(76, 19));
  DragTo(86, 19);
  EXPECT_NEAR(mValue.Value(), 0.34f, 1e-6);
  Mouse(Pointer().mX, Pointer().mY, kMouseLeftDoubleClick, kMouseFlagLeftHeld);
  EXPECT_NEAR(mValue.Value(), 0.34f, 1e-6);
  EXPECT_TRUE(HoldsMouseCapture(mpSlider.Get()));
  Release(Pointer().mX, Pointer().mY);

  // Without warping a double click restores it too.
  Warping(false);
  mValue.SetValue(0.3f);
  ASSERT_TRUE(DoubleClick(76, 19));
  EXPECT_EQ(mValue.Value(), 0.75f);
}

TEST_F(SliderTest, ReturnToDefaultOnReleaseHoweverFarItWasDragged) {
  for (const bool warping : {false, true}) {
    SCOPED_TRACE(warping);
    Warping(warping);
    mValue.SetValue(0.2f);
    mpSlider->SetSpringBack(true);
    ASSERT_TRUE(Press(66, 19));
    DragTo(400, 19);
    EXPECT_EQ(mValue.Value(), 1.0f);
    EXPECT_EQ(mpSlider->DragValue().Value(), 1.0f);
    Release(Pointer().mX, Pointer().mY);
    EXPECT_EQ(mValue.Value(), 0.75f);
    EXPECT_EQ(mpSlider->DragValue().Value(), 0.75f);
    // Off again, the release keeps what was dragged.
    mpSlider->SetSpringBack(false);
    ASSERT_TRUE(Press(66, 19));
    DragTo(400, 19);
    Release(Pointer().mX, Pointer().mY);
    EXPECT_EQ(mValue.Value(), 1.0f);
  }
}

TEST_F(SliderTest, ArrowsStepAndBadValuesAreClampedWithNotANumberAtTheMinimum) {
  const TValueConverter<float>& converter = *mpSlider->ValueConverter();
  const float small = converter.SmallStepFor(0.5f, kUnit);
  const float large = converter.LargeStepFor(0.5f, kUnit);
  ASSERT_GT(small, 0.0f);
  ASSERT_GT(large, small);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct TCase {
    const char* mName;
    float mStart;
    bool mRightArrow;
    TMouseAction mClick;
    float mExpected;
  };
  const TCase cases[] = {
      {"up", 0.5f, true, kMouseLeftDown, 0.5f + small},
      {"down", 0.5f, false, kMouseLeftDown, 0.5f - small},
      {"large up", 0.5f, true, kMouseRightDown, 0.5f + large},
      {"large down", 0.5f, false, kMouseRightDown, 0.5f - large},
      {"up at the top", 1.0f, true, kMouseLeftDown, 1.0f},
      {"not a number", nan, true, kMouseLeftDown, 0.0f},
      {"above the range", 5.0f, false, kMouseLeftDown, 1.0f},
      {"below the range", -3.0f, true, kMouseLeftDown, 0.0f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mValue.SetValue(c.mStart);
    const TView& arrow = c.mRightArrow
                             ? static_cast<const TView&>(mpSlider->StepButtons().RightArrow())
                             : mpSlider->StepButtons().LeftArrow();
    const TPoint at = CentreOf(arrow);
    const bool right = c.mClick == kMouseRightDown;
    Mouse(at.mX, at.mY, c.mClick, right ? kMouseFlagRightHeld : kMouseFlagLeftHeld);
    Mouse(at.mX, at.mY, right ? kMouseRightUp : kMouseLeftUp, 0);
    EXPECT_NEAR(mValue.Value(), c.mExpected, 1e-6);
  }
  // A value that is not a number puts the knob at the minimum: a press
  // in the middle is beside it.
  mValue.SetValue(nan);
  ASSERT_TRUE(Press(96, 19));
  EXPECT_NEAR(mValue.Value(), 50.0f / 101.0f, 1e-6);
  Release(96, 19);
}

TEST_F(SliderTest, EveryUserChangeReachesTheStateHandlerWithTheRightButtonFlag) {
  std::vector<std::string> changes;
  mpSlider->SetStateHandler([&](bool right) { changes.push_back(right ? "right " : "left "); });
  Press(96, 19);
  DragTo(120, 19);
  Release(120, 19);
  Mouse(120, 19, kMouseRightDown, kMouseFlagRightHeld);
  DragTo(130, 19, kMouseFlagRightHeld);
  Mouse(130, 19, kMouseRightUp, 0);
  const TPoint arrow = CentreOf(mpSlider->StepButtons().RightArrow());
  Mouse(arrow.mX, arrow.mY, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(arrow.mX, arrow.mY, kMouseLeftUp, 0);
  EXPECT_EQ(changes, (std::vector<std::string>{"left ", "left ", "right ", "right ", "left "}));
}

TEST_F(SliderTest, TheBarLightsUnderThePointerOnlyWhileNoOtherViewHoldsTheCapture) {
  struct TCase {
    const char* mName;
    TPoint mAt;
    bool mHighlighted;
  };
  const TCase cases[] = {
      {"over the bar", {100, 15}, true},
      {"over the arrows", {20, 15}, false},
      {"beside the slider", {180, 15}, false},
      {"back over the bar", {60, 20}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    Mouse(c.mAt.mX, c.mAt.mY, kMouseMove, 0);
    EXPECT_EQ(mpSlider->IsHighlighted(), c.mHighlighted);
  }
  Mouse(180, 15, kMouseMove, 0);
  // Another view's drag passing over it leaves it dark.
  const TPtr<ViewsTest::TProbeView> holder =
      mRig.Add(mpFrame.Get(), "holder", TRect{0, 100, 50, 30});
  holder->mSetup.mWantsCapture = true;
  Mouse(10, 110, kMouseLeftDown, kMouseFlagLeftHeld);
  ASSERT_TRUE(HoldsMouseCapture(holder.Get()));
  Mouse(100, 15, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_FALSE(mpSlider->IsHighlighted());
  Mouse(100, 15, kMouseLeftUp, 0);
  // A disabled slider never lights.
  mpSlider->SetEnabled(false);
  Mouse(180, 15, kMouseMove, 0);
  Mouse(100, 15, kMouseMove, 0);
  EXPECT_FALSE(mpSlider->IsHighlighted());
  EXPECT_FALSE(mpSlider->StepButtons().IsEnabled());
}

// Whoever ends the drag, the hidden pointer shows again: a release, the
// slider leaving its window, or the slider dying while it holds the
// capture (which then ends without a word).
TEST_F(SliderTest, TheHiddenPointerShowsAgainHoweverAWarpedDragEnds) {
  Warping(true);
  ASSERT_TRUE(Press(96, 19));
  DragTo(110, 19);
  ASSERT_EQ(ShownCursor(), TCursor::kEmptyCursor);
  mpFrame->RemoveChild(mpSlider.Get());
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);

  TPtr<TMiniSlider<float>> loose(new TMiniSlider<float>(&mValue, kUnit, 0.5f, false));
  SetMouseCapture(loose.Get(), 30, 7, kMouseFlagLeftHeld);
  ASSERT_EQ(ShownCursor(), TCursor::kEmptyCursor);
  loose.Reset();
  EXPECT_FALSE(HasMouseCapture());
  EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);
}

TEST_F(SliderTest, DeadValuesShowTheDefaultAndTakeNoWrites) {
  {
    TObservableBaseType<float> doomed{0.2f};
    mpMini = Place(TPtr<TMiniSlider<float>>(new TMiniSlider<float>(&doomed, kUnit, 0.5f, false)),
                   TRect{10, 100, 60, 14});
    EXPECT_EQ(mpMini->Value(), 0.2f);
  }
  EXPECT_EQ(mpMini->Value(), 0.5f);
  Press(60, 107);
  DragTo(30, 107);
  Release(30, 107);
  EXPECT_EQ(mpMini->Value(), 0.5f);
}

// The screenshot shows every kind; the hovered twin differs from the
// plain one in its pixels.
TEST_F(SliderTest, SlidersDrawInEveryKindAndLightWhenHovered) {
  TObservableBaseType<float> bipolar{-0.4f};
  TObservableBaseType<float> twin{0.5f};
  TObservableBaseType<float> verticalMini{0.3f};
  Place(TPtr<TSlider<float>>(new TSlider<float>(&bipolar, TRange<float>{-1.0f, 1.0f}, 0.0f, true)),
        TRect{10, 70, 146, 18});
  const TPtr<TSlider<float>> hovered = Place(
      TPtr<TSlider<float>>(new TSlider<float>(&twin, kUnit, 0.5f, false)), TRect{10, 100, 146, 18});
  Place(TPtr<TMiniSlider<float>>(new TMiniSlider<float>(&verticalMini, kUnit, 0.5f, false)),
        TRect{180, 10, 14, 60});
  TMemorySurface* plain = Screenshot("sliders-plain");
  ASSERT_NE(plain, nullptr);
  const TRgbImage before = ImageOf(*plain);
  Mouse(120, 109, kMouseMove, 0);
  ASSERT_TRUE(hovered->IsHighlighted());
  TMemorySurface* lit = Screenshot("sliders-hovered");
  ASSERT_NE(lit, nullptr);
  const TRgbImage after = ImageOf(*lit);
  // The hovered slider's rows change; the plain one above it does not.
  const auto rowsDiffer = [&](int top, int bottom) {
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < before.mWidth * 3; ++x) {
        const size_t at = size_t(y) * before.mWidth * 3 + x;
        if (before.mRgb[at] != after.mRgb[at]) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(rowsDiffer(100, 118));
  EXPECT_FALSE(rowsDiffer(10, 28));
}

// Int mini sliders of the phrase properties' size at (10, 40), 72 x 14:
// bar (14, 44) 64 x 6, knob 6, knob track x 17..75 (58 pixels).
class IntSliderTest : public PointingFixture {
 protected:
  ~IntSliderTest() override { ReleaseMouseCapture(0, 0, 0); }

  TPtr<TMiniSlider<int>> PlaceInt(int maximum, int defaultValue, bool bipolar) {
    return Place(TPtr<TMiniSlider<int>>(new TMiniSlider<int>(&mIntValue, TRange<int>{0, maximum},
                                                             defaultValue, bipolar)),
                 TRect{10, 40, 72, 14});
  }
  // Where the knob of the current value sits.
  int32_t KnobX(int maximum) const { return 17 + mIntValue.Value() * 58 / maximum; }

  TObservableBaseType<int> mIntValue{0};
};

TEST_F(IntSliderTest, RelativeDragsMoveUnitsPerPixelOrTheWideRangeOverTheTrack) {
  Warping(true);
  struct TCase {
    int mMaximum;
    int mStart;
    int32_t mFlags;
    int32_t mDisplacement;
    int mExpected;
  };
  // Up to 1000 units the range is the extent; 0..5000 spans 250 pixels,
  // as the track is shorter. Control waits for 8 pixels.
  const TCase cases[] = {
      {128, 64, kMouseFlagLeftHeld, 10, 74},
      {128, 64, kMouseFlagLeftHeld, -1, 63},
      {128, 64, kMouseFlagLeftHeld, 100, 128},
      {1000, 500, kMouseFlagLeftHeld, 7, 507},
      {5000, 2500, kMouseFlagLeftHeld, 10, 2700},
      {5000, 2500, kMouseFlagLeftHeld, -3, 2440},
      {128, 64, kMouseFlagLeftHeld | kMouseFlagControl, 7, 64},
      {128, 64, kMouseFlagLeftHeld | kMouseFlagControl, -8, 56},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mMaximum << " " << c.mDisplacement);
    const TPtr<TMiniSlider<int>> slider = PlaceInt(c.mMaximum, 0, false);
    mIntValue.SetValue(c.mStart);
    const int32_t knob = KnobX(c.mMaximum);
    ASSERT_TRUE(Press(knob, 47));
    DragTo(knob + c.mDisplacement, 47, c.mFlags);
    EXPECT_EQ(mIntValue.Value(), c.mExpected);
    EXPECT_EQ(ShownCursor(), TCursor::kEmptyCursor);
    Release(Pointer().mX, Pointer().mY);
    // The pointer ends on the knob and shows again.
    EXPECT_EQ(Pointer().mX, KnobX(c.mMaximum));
    EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);
    mpFrame->RemoveChild(slider.Get());
  }
  // Motion under the Control threshold accumulates from the anchor.
  const TPtr<TMiniSlider<int>> slider = PlaceInt(128, 0, false);
  mIntValue.SetValue(64);
  ASSERT_TRUE(Press(46, 47));
  DragTo(51, 47, kMouseFlagLeftHeld | kMouseFlagControl);
  EXPECT_EQ(mIntValue.Value(), 64);
  DragTo(55, 47, kMouseFlagLeftHeld | kMouseFlagControl);
  EXPECT_EQ(mIntValue.Value(), 73);
  Release(Pointer().mX, Pointer().mY);
}

TEST_F(IntSliderTest, PressesKeepOrJumpAndDoubleClicksAndSpringsRestoreTheDefault) {
  const TPtr<TMiniSlider<int>> slider = PlaceInt(128, 128, false);
  mIntValue.SetValue(64);
  // The knob at x 46: two pixels beside it is still the knob.
  ASSERT_TRUE(Press(48, 47));
  EXPECT_EQ(mIntValue.Value(), 64);
  Release(48, 47);
  // Elsewhere the value jumps: 43 of 58 pixels, truncated.
  ASSERT_TRUE(Press(60, 47));
  EXPECT_EQ(mIntValue.Value(), 94);
  Release(60, 47);
  ASSERT_TRUE(DoubleClick(60, 47));
  EXPECT_EQ(mIntValue.Value(), 128);
  EXPECT_FALSE(HasMouseCapture());

  slider->SetSpringBack(true);
  ASSERT_TRUE(Press(20, 47));
  DragTo(30, 47);
  EXPECT_LT(mIntValue.Value(), 128);
  Release(30, 47);
  EXPECT_EQ(mIntValue.Value(), 128);
}

TEST_F(IntSliderTest, BipolarDragsSnapToTheTruncatedCentre) {
  Warping(true);
  // 0..2001: the centre is 1000, a pixel worth 8 units (250 pixels).
  for (const bool bipolar : {true, false}) {
    SCOPED_TRACE(bipolar);
    const TPtr<TMiniSlider<int>> slider = PlaceInt(2001, 0, bipolar);
    mIntValue.SetValue(990);
    ASSERT_TRUE(Press(KnobX(2001), 47));
    DragTo(KnobX(2001) + 1, 47);
    EXPECT_EQ(mIntValue.Value(), bipolar ? 1000 : 998);
    Release(Pointer().mX, Pointer().mY);
    mpFrame->RemoveChild(slider.Get());
  }
  // The flag switches later too.
  const TPtr<TMiniSlider<int>> slider = PlaceInt(2001, 0, false);
  slider->SetBipolar(true);
  EXPECT_TRUE(slider->IsBipolar());
}

TEST_F(IntSliderTest, ModelValuesOutsideTheRangeAreClampedOnTheNextChange) {
  const TPtr<TMiniSlider<int>> slider = PlaceInt(128, 0, false);
  mIntValue.SetValue(300);
  // Drawn at the end of the track: a press there grabs the knob.
  ASSERT_TRUE(Press(75, 47));
  Release(75, 47);
  EXPECT_EQ(mIntValue.Value(), 128);
}

}  // namespace

}  // namespace velmora
