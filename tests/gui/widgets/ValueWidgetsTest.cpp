/*
 * Drives three widgets that edit a bound float (a rotary knob, a text value field and a small LED
 * slider) with simulated mouse input, and checks what happens to the number and the picture. Each
 * widget is built on a TObservableBaseType<float> owned by the test or its fixture. Presses, drags
 * and releases enter at window coordinates, the widget under them changes the observable, and the
 * test reads that back, or the caption made from it. Writing the observable directly takes the
 * opposite path, towards the widget. Tests of the look take a screenshot after the input and
 * compare pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/text/ValueText.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/TextField.h"
#include "gui/widgets/PointingWidgetsTestSupport.h"
#include "gui/widgets/RotaryEncoder.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/ValueField.h"

namespace velmora {

namespace {

using PointingWidgetsTest::PointingFixture;
using ViewTest::ImageOf;
using ViewTest::TRgbImage;

// A knob that notes its drag hook.
class TNotingRotary : public TRotaryEncoder<float> {
 public:
  using TRotaryEncoder::TRotaryEncoder;
  std::vector<float> mHooks;

 protected:
  // Stores the value as CurrentValue() gives it during the call, so the list shows both how often
  // the hook ran and what a subclass can read from inside it.
  void OnDragChanged(bool /*rightButtonHeld*/) override { mHooks.push_back(CurrentValue()); }
};

// The image holds three bytes per pixel in rows without padding. With a width of 200, pixel (20,
// 20) starts at (20 * 200 + 20) * 3 = 12060. Nothing checks the bounds, so x and y must lie inside
// the image.
TColor PixelOf(const TRgbImage& image, int x, int y) {
  const size_t at = (size_t(y) * size_t(image.mWidth) + size_t(x)) * 3;
  return TColor(image.mRgb[at], image.mRgb[at + 1], image.mRgb[at + 2]);
}

// A knob over 0..100 at (20, 20), 36 x 36 (centre (38, 38)), default 50.
class RotaryEncoderTest : public PointingFixture {
 protected:
  RotaryEncoderTest() {
    mpKnob = Place(TPtr<TNotingRotary>(new TNotingRotary(mValue, kRange, 50.0f, kRotaryPlain)),
                   TRect{20, 20, 36, 36});
  }
  // Pressed at the centre, dragged up by the pixels (in steps the knob
  // reads), released there.
  void DragUp(int32_t pixels, int32_t flags = 0) {
    // A failed ASSERT leaves only this helper and the calling test runs on. Up means a smaller y,
    // so negative pixels drag down.
    ASSERT_TRUE(Press(38, 38, kMouseFlagLeftHeld | flags));
    DragTo(38, 38 - pixels, kMouseFlagLeftHeld | flags);
    Release(38, 38 - pixels, flags);
  }

  static constexpr TRange<float> kRange{0.0f, 100.0f};
  TObservableBaseType<float> mValue{0.0f};
  TPtr<TNotingRotary> mpKnob;
};

TEST_F(RotaryEncoderTest, AVerticalDragOf250PixelsSpansTheRangeAndControlMakesItFiner) {
  EXPECT_EQ(mpKnob->Size(), (TSurfaceSize{36, 36}));
  struct TCase {
    float mStart;
    int32_t mUp;
    int32_t mFlags;
    float mEnd;
  };
  // The range of 100 over 250 pixels makes 0.4 per pixel. 20 + 400 * 0.4 = 180 stops at 100, and
  // 80 - 250 * 0.4 = -20 stops at 0. With Control a pixel is worth 0.016, 25 times less: 250
  // pixels give 4, and 50 - 125 * 0.016 = 48.
  const TCase cases[] = {
      {0.0f, 250, 0, 100.0f},
      {0.0f, 125, 0, 50.0f},
      {20.0f, 400, 0, 100.0f},
      {80.0f, -250, 0, 0.0f},
      {0.0f, 250, kMouseFlagControl, 4.0f},
      {50.0f, -125, kMouseFlagControl, 48.0f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.mStart) + " up " + std::to_string(c.mUp));
    mValue.SetValue(c.mStart);
    DragUp(c.mUp, c.mFlags);
    EXPECT_NEAR(mValue.Value(), c.mEnd, 1e-4);
  }
}

TEST_F(RotaryEncoderTest, DragsSnapToTheDefaultOrTheMiddleOfABipolarKnob) {
  // One pixel is 0.4: 49.9 lies within it of 50, 49.2 does not.
  struct TCase {
    bool mSnap;
    float mStart;
    int32_t mUp;
    float mEnd;
  };
  // The first two cases both reach 0.3 + 124 * 0.4 = 49.9, which becomes 50 only with the snap on.
  // 123 * 0.4 = 49.2 is 0.8 away and stays. The last comes from above: 99.7 - 49.6 = 50.1 also
  // lands on 50.
  for (const TCase& c : {TCase{true, 0.3f, 124, 50.0f}, TCase{false, 0.3f, 124, 49.9f},
                         TCase{true, 0.0f, 123, 49.2f}, TCase{true, 99.7f, -124, 50.0f}}) {
    mpKnob->SetSnapToDefault(c.mSnap);
    mValue.SetValue(c.mStart);
    DragUp(c.mUp);
    EXPECT_NEAR(mValue.Value(), c.mEnd, 1e-4) << c.mSnap << " " << c.mStart;
  }
  mpKnob->SetSnapToDefault(false);
  // A snap to another default.
  mpKnob->SetDefaultValue(20.0f);
  mpKnob->SetSnapToDefault(true);
  // 0.2 + 49 * 0.4 = 19.8 lies within one pixel's 0.4 of the new default. The result is compared
  // exactly because a snap stores the default itself and not a sum of steps.
  mValue.SetValue(0.2f);
  DragUp(49);
  EXPECT_EQ(mValue.Value(), 20.0f);

  TObservableBaseType<float> pan{-0.5f};
  // The default is 0.5 and the snap is not switched on here, so settling at 0 can only come from
  // the bipolar style. The range of 2 over 250 pixels makes 0.008 per pixel.
  const TPtr<TRotaryEncoder<float>> bipolar =
      Place(TPtr<TRotaryEncoder<float>>(
                new TRotaryEncoder<float>(pan, TRange<float>{-1.0f, 1.0f}, 0.5f, kRotaryBipolar)),
            TRect{100, 20, 36, 36});
  // 62 pixels are 0.496: -0.004 lies within the pixel's 0.008 of 0.
  Press(118, 38);
  DragTo(118, 38 - 62);
  Release(118, 38 - 62);
  EXPECT_EQ(pan.Value(), 0.0f);
  // 60 pixels are 0.48, which leaves -0.02. That is more than one pixel's 0.008 from the middle,
  // so it stays where it was dragged.
  pan.SetValue(-0.5f);
  Press(118, 38);
  DragTo(118, 38 - 60);
  Release(118, 38 - 60);
  EXPECT_NEAR(pan.Value(), -0.02f, 1e-5);
}

TEST_F(RotaryEncoderTest, ADoubleClickWithoutADragSetsTheDefaultAndAfterOneChangesNothing) {
  mValue.SetValue(10.0f);
  ASSERT_TRUE(Press(38, 38));
  Release(38, 38);
  ASSERT_TRUE(DoubleClick(38, 38));
  EXPECT_EQ(mValue.Value(), 50.0f);
  // The knob has given up the capture before the button comes up, and the release that follows
  // must not disturb the default just set.
  EXPECT_FALSE(HasMouseCapture());
  Release(38, 38);
  EXPECT_EQ(mValue.Value(), 50.0f);

  mValue.SetValue(10.0f);
  // This time the double click arrives while a drag is still held: ten pixels up have made 10 + 10
  // * 0.4 = 14. The knob takes the event but keeps both the value and the capture until the
  // release.
  ASSERT_TRUE(Press(38, 38));
  DragTo(38, 28);
  EXPECT_NEAR(mValue.Value(), 14.0f, 1e-4);
  ASSERT_TRUE(DoubleClick(38, 28));
  EXPECT_NEAR(mValue.Value(), 14.0f, 1e-4);
  EXPECT_TRUE(HoldsMouseCapture(mpKnob.Get()));
  Release(38, 28);
  // Outside the capture a double click is not the knob's.
  EXPECT_FALSE(mpKnob->OnMouseDoubleClick(38, 38, 0));
}

TEST_F(RotaryEncoderTest, TheDragHookRunsAtTheStartAndAtEachStepAndCurrentValueIsTheDragValue) {
  mValue.SetValue(10.0f);
  ASSERT_TRUE(Press(38, 38));
  DragTo(38, 38);
  DragTo(38, 13);
  DragTo(38, 3);
  // A press and three drag events make three entries. 10 is the start value before any movement,
  // then 25 pixels give 10 + 10 = 20 and ten more give 24.
  EXPECT_EQ(mpKnob->mHooks, (std::vector<float>{10.0f, 20.0f, 24.0f}));
  // Someone else writing the value meanwhile does not move the drag.
  mValue.SetValue(90.0f);
  EXPECT_NEAR(mpKnob->CurrentValue(), 24.0f, 1e-4);
  // Five more pixels add 2 to the drag's own 24, giving 26. Had the knob read the 90 again, it
  // would have reached 92. The negative y is above the window, where the captured drag still
  // counts.
  DragTo(38, -2);
  EXPECT_NEAR(mValue.Value(), 26.0f, 1e-4);
  Release(38, -2);
  // With the drag over, CurrentValue() follows the bound value again.
  mValue.SetValue(90.0f);
  EXPECT_EQ(mpKnob->CurrentValue(), 90.0f);
}

TEST_F(RotaryEncoderTest, AWarpedDragHidesThePointerWrapsItInsideAndPutsItBackAtTheEnd) {
  Warping(true);
  ASSERT_TRUE(Press(38, 38));
  EXPECT_EQ(ShownCursor(), TCursor::kEmptyCursor);
  // Above the knob's top (20) the pointer wraps to the same place from its
  // bottom: 15 goes to 15 + 36 = 51.
  DragTo(38, 15);
  EXPECT_NEAR(mValue.Value(), 9.2f, 1e-4);
  EXPECT_EQ(Pointer(), (TPoint{38, 51}));
  // The next step counts from where the pointer went.
  DragTo(38, 41);
  // From 51 to 41 is ten pixels up, so 9.2 + 4 = 13.2. Counted from 15, the same event would be 26
  // pixels down and would push the value to the minimum.
  EXPECT_NEAR(mValue.Value(), 13.2f, 1e-4);
  EXPECT_EQ(Pointer(), (TPoint{38, 41}));
  // The end of a warped drag returns the pointer to the point of the press, wherever the last
  // event was.
  Release(38, 41);
  EXPECT_EQ(Pointer(), (TPoint{38, 38}));
  EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);

  // Without warping the pointer stays where the mouse left it.
  Warping(false);
  ASSERT_TRUE(Press(38, 38));
  EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);
  DragTo(38, 10);
  Release(38, 10);
  EXPECT_EQ(Pointer(), (TPoint{38, 10}));
}

TEST_F(RotaryEncoderTest, AWarpTheServerRefusesLeavesThePointerAndTheDragGoesOnRelatively) {
  Warping(true);
  mRig.mpPlatform->mRefusesWarps = true;
  ASSERT_TRUE(Press(38, 38));
  DragTo(38, 15);
  EXPECT_NEAR(mValue.Value(), 9.2f, 1e-4);
  EXPECT_EQ(Pointer(), (TPoint{38, 15}));
  // The refused warp left the pointer at 15, so this is ten pixels up and 9.2 becomes 13.2. A knob
  // that believed the pointer was at 51 would count 46 pixels and jump to 27.6.
  DragTo(38, 5);
  EXPECT_NEAR(mValue.Value(), 13.2f, 1e-4);
  Release(38, 5);
  EXPECT_EQ(Pointer(), (TPoint{38, 5}));
  EXPECT_EQ(ShownCursor(), TCursor::kDefaultCursor);
}

TEST_F(RotaryEncoderTest, HoverFollowsThePointerOnlyWhileNoOtherViewHoldsTheCapture) {
  Mouse(38, 38, kMouseMove, 0);
  EXPECT_TRUE(mpKnob->IsHovered());
  Mouse(150, 90, kMouseMove, 0);
  EXPECT_FALSE(mpKnob->IsHovered());
  const TPtr<ViewsTest::TProbeView> holder =
      mRig.Add(mpFrame.Get(), "holder", TRect{150, 100, 50, 30});
  // The probe takes the capture at its press, so the next move crosses the knob while another view
  // owns the mouse.
  holder->mSetup.mWantsCapture = true;
  Mouse(160, 110, kMouseLeftDown, kMouseFlagLeftHeld);
  ASSERT_TRUE(HoldsMouseCapture(holder.Get()));
  Mouse(38, 38, kMouseMove, kMouseFlagLeftHeld);
  EXPECT_FALSE(mpKnob->IsHovered());
  // The capture ends before the knob is disabled, which leaves the disabled state as the only
  // reason for the last move not to hover.
  Mouse(160, 110, kMouseLeftUp, 0);
  mpKnob->SetEnabled(false);
  Mouse(38, 38, kMouseMove, 0);
  EXPECT_FALSE(mpKnob->IsHovered());
}

TEST_F(RotaryEncoderTest, NoNumberDrawsAsTheMinimumAndIsNeverWrittenBack) {
  mValue.SetValue(std::numeric_limits<float>::quiet_NaN());
  ASSERT_TRUE(Press(38, 38));
  // CurrentValue() gives the range's minimum in place of NaN, while the bound value stays NaN
  // through a press and release without movement.
  EXPECT_EQ(mpKnob->CurrentValue(), 0.0f);
  Release(38, 38);
  EXPECT_TRUE(std::isnan(mValue.Value()));
  // It looks like a knob at the minimum, and so does one of a range
  // without width.
  Mouse(150, 90, kMouseMove, 0);
  TMemorySurface* surface = Screenshot("rotary-no-number");
  ASSERT_NE(surface, nullptr);
  const TRgbImage noNumber = ImageOf(*surface);
  mValue.SetValue(0.0f);
  const TRgbImage minimum = ImageOf(*Screenshot("rotary-minimum"));
  // The next knob takes the same rectangle, so all three pictures can be compared at equal
  // coordinates. Its range 3..3 has no width to divide by, since (3 - 3) / (3 - 3) is no number.
  mpFrame->RemoveChild(mpKnob.Get());
  TObservableBaseType<float> flat{3.0f};
  Place(TPtr<TRotaryEncoder<float>>(
            new TRotaryEncoder<float>(flat, TRange<float>{3.0f, 3.0f}, 3.0f, kRotaryPlain)),
        TRect{20, 20, 36, 36});
  const TRgbImage noWidth = ImageOf(*Screenshot("rotary-no-width"));
  for (int y = 20; y < 56; ++y) {
    for (int x = 20; x < 56; ++x) {
      ASSERT_EQ(PixelOf(noNumber, x, y), PixelOf(minimum, x, y)) << x << "," << y;
      ASSERT_EQ(PixelOf(noWidth, x, y), PixelOf(minimum, x, y)) << x << "," << y;
    }
  }
}

TEST_F(RotaryEncoderTest, KnobsDrawTheirValueHoverAndDisabledLook) {
  TObservableBaseType<float> half{50.0f};
  TObservableBaseType<float> full{100.0f};
  TObservableBaseType<float> hovered{50.0f};
  TObservableBaseType<float> disabled{50.0f};
  TObservableBaseType<float> bipolar{0.0f};
  const auto add = [&](TObservableBaseType<float>& value, int32_t x, TRange<float> range,
                       TRotaryStyle style) {
    return Place(TPtr<TRotaryEncoder<float>>(new TRotaryEncoder<float>(value, range, 0.0f, style)),
                 TRect{x, 70, 36, 36});
  };
  add(half, 20, kRange, kRotaryPlain);
  add(full, 60, kRange, kRotaryPlain);
  const TPtr<TRotaryEncoder<float>> lit = add(hovered, 100, kRange, kRotaryPlain);
  add(disabled, 140, kRange, kRotaryPlain)->SetEnabled(false);
  // 0 in -1..1 is the middle, just as 50 is in 0..100. Both knobs stand at the same fraction, so a
  // difference between them comes from the style.
  add(bipolar, 180, TRange<float>{-1.0f, 1.0f}, kRotaryBipolar);
  // (118, 88) is the centre of the knob at x 100. It must be hovered before the screenshot,
  // because hover is all that sets it apart from the one at x 20.
  Mouse(118, 88, kMouseMove, 0);
  ASSERT_TRUE(lit->IsHovered());
  TMemorySurface* surface = Screenshot("rotary-knobs");
  ASSERT_NE(surface, nullptr);
  const TRgbImage image = ImageOf(*surface);
  // Compares two 36 x 36 squares of the row by their left edges and stops at the first pixel that
  // differs.
  const auto differs = [&](int32_t a, int32_t b) {
    for (int y = 0; y < 36; ++y) {
      for (int x = 0; x < 36; ++x) {
        if (PixelOf(image, a + x, 70 + y) != PixelOf(image, b + x, 70 + y)) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(differs(20, 60));
  EXPECT_TRUE(differs(20, 100));
  EXPECT_TRUE(differs(20, 140));
  // The bipolar 0 fills nothing: its wedge grows from the top.
  EXPECT_TRUE(differs(20, 180));
}

// ---- value field

class ValueFieldTest : public PointingFixture {
 protected:
  ValueFieldTest() {
    mpField = Place(TPtr<TValueField<float>>(new TValueField<float>(
                        mValue, kRange, Percent(u"%.1f"), kValueDraggerDrag)),
                    TRect{20, 20, 60, 18});
    // Reads the bound value and takes none from the field, so an entry is right only if the field
    // has written the value before it calls back.
    mpField->SetChangedCallback([this] { mChanges.push_back(mValue.Value()); });
  }
  static TPtr<TValueConverter<float>> Percent(const char16_t* format) {
    return TPtr<TValueConverter<float>>(new TValueConverter<float>(
        kRange, TString(u"%"), TString(), TString(format), FloatFormatString()));
  }
  TString Caption() const { return mpField->Background().Caption(); }
  // Enters text as a user would: the text field is fetched only after typing has begun, and
  // EndEditing() commits what it holds. A failed ASSERT ends only this helper.
  void Type(const char16_t* text) {
    mpField->Dragger().BeginTyping();
    ASSERT_TRUE(mpField->IsEditingText());
    TTextField* field = mpField->Dragger().TextField();
    ASSERT_NE(field, nullptr);
    field->SetText(TString(text));
    field->EndEditing();
  }

  static constexpr TRange<float> kRange{0.0f, 100.0f};
  TObservableBaseType<float> mValue{25.0f};
  TPtr<TValueField<float>> mpField;
  std::vector<float> mChanges;
};

TEST_F(ValueFieldTest, TheCaptionShowsTheConvertersTextAndIsEmptyWhileTyping) {
  const TPtr<TValueField<float>> fresh(
      new TValueField<float>(mValue, kRange, Percent(u"%.1f"), kValueDraggerDrag));
  EXPECT_EQ(fresh->Size(), (TSurfaceSize{60, 18}));
  EXPECT_EQ(Caption(), TString(u"25.0 %"));
  mValue.SetValue(30.0f);
  EXPECT_EQ(Caption(), TString(u"30.0 %"));
  mpField->SetValueConverter(Percent(u"%.2f"));
  EXPECT_EQ(Caption(), TString(u"30.00 %"));
  EXPECT_EQ(mpField->Dragger().Converter(), mpField->Converter());
  mpField->Dragger().BeginTyping();
  ASSERT_TRUE(mpField->IsEditingText());
  EXPECT_EQ(Caption(), TString());
  // A refresh during typing must not bring the caption back behind the text being edited.
  mpField->Refresh();
  EXPECT_EQ(Caption(), TString());
  mpField->Dragger().TextField()->CancelEditing();
  EXPECT_EQ(Caption(), TString(u"30.00 %"));
  // The write from outside, the new converter and the cancelled typing have all happened by now,
  // and none of them counts as a change made through the field.
  EXPECT_TRUE(mChanges.empty());
}

TEST_F(ValueFieldTest, DraggedAndTypedChangesReachTheCallbackAndTextWithoutANumberNone) {
  Type(u"60");
  EXPECT_EQ(mValue.Value(), 60.0f);
  EXPECT_EQ(Caption(), TString(u"60.0 %"));
  Type(u"loud");
  EXPECT_EQ(mValue.Value(), 60.0f);
  // Two texts were entered but only one entry exists: "loud" holds no number, so it neither
  // changed the value nor ran the callback.
  EXPECT_EQ(mChanges, std::vector<float>{60.0f});
  // A drag up by a few pixels steps once per event.
  ASSERT_TRUE(Press(50, 29));
  DragTo(50, 20);
  Release(50, 20);
  ASSERT_EQ(mChanges.size(), 2u);
  EXPECT_GT(mChanges.back(), 60.0f);
  // The size of a drag step is not fixed here, so the expected text is made by the converter from
  // whatever value resulted.
  EXPECT_EQ(Caption(), mpField->Converter()->ToString(mValue.Value(), kRange));
}

TEST_F(ValueFieldTest, TheDraggerFollowsTheFieldsEnabledStateAndSize) {
  mpField->SetEnabled(false);
  EXPECT_FALSE(mpField->Dragger().IsEnabled());
  mpField->SetEnabled(true);
  EXPECT_TRUE(mpField->Dragger().IsEnabled());
  mpField->SetSize(80, 20);
  EXPECT_EQ(mpField->Dragger().Size(), (TSurfaceSize{80, 20}));
  EXPECT_EQ(mpField->Background().Size(), (TSurfaceSize{80, 20}));
  EXPECT_EQ(mpField->Background().Style(), kBackgroundBodyCaption);
  mpField->SetBackgroundStyleOne();
  EXPECT_EQ(mpField->Background().Style(), kBackgroundBackPanel);
}

TEST_F(ValueFieldTest, AnIdleFrameRedrawsNoValueWidgetAndAChangeOnlyItsViews) {
  Place(TPtr<TRotaryEncoder<float>>(new TRotaryEncoder<float>(mValue, kRange, 50.0f, kRotaryPlain)),
        TRect{100, 20, 36, 36});
  Place(TPtr<TLedSliderView<float>>(new TLedSliderView<float>(&mValue, kRange, 0.0f, false)),
        TRect{150, 20, 12, 12});
  // Newly placed views still have to be drawn. Drawing first empties the dirty list, so whatever
  // shows up later comes from the calls below.
  mRig.Draw(mpWindow.Get());
  ASSERT_TRUE(mpFrame->DirtyRects().IsEmpty());
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
  // All three widgets share mValue, so one write must mark each of them. The rectangles are
  // expected separately and in the order of placement, not merged into one.
  mValue.SetValue(70.0f);
  std::vector<TRect> dirty;
  for (const TRect& rect : mpFrame->DirtyRects()) dirty.push_back(rect);
  EXPECT_EQ(dirty, (std::vector<TRect>{{20, 20, 60, 18}, {100, 20, 36, 36}, {150, 20, 12, 12}}));
}

// ---- LED

class LedSliderTest : public PointingFixture {
 protected:
  static constexpr TRange<float> kRange{0.0f, 100.0f};
};

TEST_F(LedSliderTest, TheCentreMixesSliderAndLineColourByTheValueAndTheOutlineIsDarker) {
  TObservableBaseType<float> values[4] = {
      TObservableBaseType<float>{0.0f}, TObservableBaseType<float>{50.0f},
      TObservableBaseType<float>{100.0f}, TObservableBaseType<float>{50.0f}};
  std::vector<TPtr<TLedSliderView<float>>> leds;
  for (int i = 0; i < 4; ++i) {
    leds.push_back(Place(
        TPtr<TLedSliderView<float>>(new TLedSliderView<float>(&values[i], kRange, 0.0f, false)),
        TRect{20 + 20 * i, 20, 12, 12}));
  }
  TObservableBaseType<float> flat{5.0f};
  Place(TPtr<TLedSliderView<float>>(
            new TLedSliderView<float>(&flat, TRange<float>{5.0f, 5.0f}, 5.0f, false)),
        TRect{120, 20, 12, 12});
  EXPECT_EQ(leds[0]->Size(), (TSurfaceSize{12, 12}));
  // (86, 26) lies in the fourth LED, at x 80 to 91. It holds 50 like the second one, so the
  // highlight is the only difference between them.
  Mouse(86, 26, kMouseMove, 0);
  ASSERT_TRUE(leds[3]->IsHighlighted());
  TMemorySurface* surface = Screenshot("leds");
  ASSERT_NE(surface, nullptr);
  const TRgbImage image = ImageOf(*surface);
  const TSkin& skin = *TSkin::Instance();
  const TColor line = skin.BodyFrameColor();
  const TColor slider = MainThemeColor(TSkinColors::kSlider);
  struct TCase {
    int32_t mX;
    TColor mCentre;
  };
  // The slider colour's weight runs from 0 to 256 along the range, so 50 of 0..100 gives 128. The
  // highlighted LED has the same mix scaled by 1.2, and the range 5..5 without width looks like a
  // value at the minimum.
  const TCase cases[] = {
      {20, line},
      {40, BlendColors(slider, line, 128)},
      {60, BlendColors(slider, line, 256)},
      {80, ScaleColor(BlendColors(slider, line, 128), 1.2f)},
      {120, line},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mX);
    EXPECT_EQ(PixelOf(image, c.mX + 6, 26), c.mCentre);
    // The one-pixel outline straddles the circle's edge, darker than the
    // fill.
    const TColor ring = PixelOf(image, c.mX + 1, 26);
    // The sum of the three channels serves as the measure of brightness.
    EXPECT_LT(ring.mRed + ring.mGreen + ring.mBlue,
              c.mCentre.mRed + c.mCentre.mGreen + c.mCentre.mBlue);
    EXPECT_NE(ring, c.mCentre);
  }
}

TEST_F(LedSliderTest, SpringBackReturnsToTheDefaultAtTheRelease) {
  TObservableBaseType<float> value{20.0f};
  const TPtr<TLedSliderView<float>> led =
      Place(TPtr<TLedSliderView<float>>(new TLedSliderView<float>(&value, kRange, 0.0f, false)),
            TRect{20, 20, 12, 12});
  EXPECT_TRUE(led->IsVertical());
  // Replaces the default of 0 given at construction. The value must differ from 40 while the
  // button is held, which shows that the release, not the drag, puts it there.
  led->SetDefaultValue(40.0f);
  led->SetSpringBack(true);
  ASSERT_TRUE(Press(26, 26));
  DragTo(26, 22);
  EXPECT_NE(value.Value(), 40.0f);
  Release(26, 22);
  EXPECT_EQ(value.Value(), 40.0f);
}

}  // namespace

}  // namespace velmora
