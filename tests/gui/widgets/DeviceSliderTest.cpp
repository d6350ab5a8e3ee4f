/*
 * Checks a slider row of label, bar and value text over a float and an integer value: layout,
 * dragging, gesture reports, caption updates and reset. Both fixtures give the window and frame a
 * known size and put the slider at a fixed place, so the tests can press at plain window
 * coordinates. Mouse input reaches the slider, which writes into an observable value, and changes
 * of that value in turn drive the caption. The destructors give the mouse capture back.
 */
#include "gui/widgets/DeviceSlider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/views/IncDecButtonPair.h"
#include "gui/widgets/PointingWidgetsTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using PointingWidgetsTest::PointingFixture;
using VelmoraTest::Utf8;

// A row slider over 0..1 at (0, 10) in a 400-pixel wide window: label
// 0..59, bar 60..239 (arrows 27, knob track from 96, 136 pixels), value
// text 240..299.
class DeviceSliderTest : public PointingFixture {
 protected:
  DeviceSliderTest() {
    mpWindow->Impl()->SetClientRect(TRect{100, 100, 400, 200});
    mpFrame->SetSize(400, 200);
    mpSlider = Row(&mValue);
  }
  // A failed ASSERT can leave a test between Press and Release. The destructor still runs and ends
  // the capture, so the next test does not inherit it.
  ~DeviceSliderTest() override { ReleaseMouseCapture(0, 0, 0); }

  // The default is 0.25 while mValue starts at 0.5, so a reset can be told from a gesture that
  // changed nothing. Rows are 18 pixels high, so a second row needs a y far enough from 10.
  TPtr<TDeviceSlider<float>> Row(TObservableBaseType<float>* value, int32_t y = 10) {
    TPtr<TDeviceSlider<float>> slider(
        new TDeviceSlider<float>(value, TRange<float>{0.0f, 1.0f}, 0.25f, false, false));
    slider->SetLabel(TString(u"Cutoff"));
    mpFrame->AddChild(slider);
    slider->SetPosition(0, y);
    return slider;
  }

  TObservableBaseType<float> mValue{0.5f};
  TPtr<TDeviceSlider<float>> mpSlider;
};

TEST_F(DeviceSliderTest, PartsTakeTheirPlacesInEveryForm) {
  struct TCase {
    const char* mWhat;
    int32_t mName, mLength, mValueWidth;
    bool mVertical;
    TSurfaceSize mSize;
    int32_t mSliderX, mValueX, mCurrentValueWidth, mEffectiveLength;
  };
  // A row is as long as its parts together: 60 + 180 + 60 = 300, or 40 + 100 + 110 = 250. A length
  // of 0 or less makes the slider compact: -5 counts as 0 and the value box sits right against the
  // label, giving 60 + 0 + 60 = 120. The column stacks 18 + 100 + 18 = 136 pixels, and its bar
  // stands at 21, which is (60 - 18) / 2.
  for (const TCase& c : {
           TCase{"row", 60, 180, 60, false, {300, 18}, 60, 240, 60, 180},
           TCase{"no name", 0, 180, 60, false, {240, 18}, 0, 180, 60, 180},
           TCase{"compact", 60, 0, 60, false, {120, 18}, 60, 60, 60, 0},
           TCase{"compact, no name", 0, -5, 60, false, {60, 18}, 0, 0, 60, 0},
           TCase{"wide value", 40, 100, 110, false, {250, 18}, 40, 140, 110, 100},
           TCase{"column", 60, 100, 60, true, {60, 136}, 21, 0, 60, 100},
       }) {
    SCOPED_TRACE(c.mWhat);
    TPtr<TDeviceSlider<float>> slider(
        new TDeviceSlider<float>(&mValue, TRange<float>{0.0f, 1.0f}, 0.0f, false, c.mVertical));
    slider->SetNameWidth(c.mName);
    slider->SetValueWidth(c.mValueWidth);
    slider->SetSliderLength(c.mLength);
    EXPECT_EQ(slider->Size(), c.mSize);
    EXPECT_EQ(slider->CurrentValueWidth(), c.mCurrentValueWidth);
    EXPECT_EQ(slider->EffectiveSliderLength(), c.mEffectiveLength);
    EXPECT_EQ(slider->NameLabel().IsVisible(), c.mName > 0);
    const bool compact = c.mLength <= 0;
    EXPECT_EQ(slider->Slider().IsVisible(), !compact);
    EXPECT_EQ(slider->ValueTextView().IsVisible(), !compact);
    EXPECT_EQ(slider->Dragger().IsVisible(), !compact);
    EXPECT_EQ(slider->ValueBox().IsVisible(), compact);
    EXPECT_EQ(slider->Slider().Position().mX, c.mSliderX);
    // The view that is visible in this form is the one measured. The casts give both branches of
    // the conditional one type.
    const TView& value = compact ? static_cast<const TView&>(slider->ValueBox())
                                 : static_cast<const TView&>(slider->ValueTextView());
    // In the column the value sits below label and bar, at y 18 + 100 = 118, so mValueX plays no
    // part there.
    EXPECT_EQ(c.mVertical ? value.Position().mY : value.Position().mX,
              c.mVertical ? 118 : c.mValueX);
    // The dragger shares the text's place in the compact form too, where both are hidden.
    EXPECT_EQ(slider->Dragger().Position(), slider->ValueTextView().Position());
  }
}

TEST_F(DeviceSliderTest, RelativeDragsMoveOverAtLeast250PixelsAndPressesOnTheKnobKeep) {
  Warping(true);
  // Bars of 100 and 250 pixels of knob track: 145 and 295 long.
  TObservableBaseType<float> longValue{0.5f};
  const TPtr<TDeviceSlider<float>> longer = Row(&longValue, 40);
  mpSlider->SetSliderLength(145);
  longer->SetSliderLength(295);
  ASSERT_EQ(mpSlider->Slider().KnobTrackRect().mWidth, 100);
  ASSERT_EQ(longer->Slider().KnobTrackRect().mWidth, 250);
  struct TCase {
    int32_t mFlags;
    float mExpected;
  };
  // Both drags cover 10 pixels. The short track counts as 250 pixels, so either slider moves by 10
  // / 250 = 0.04; Control divides that by 25 and leaves 0.0016.
  for (const TCase& c : {TCase{kMouseFlagLeftHeld, 0.54f},
                         TCase{kMouseFlagLeftHeld | kMouseFlagControl, 0.5016f}}) {
    for (TDeviceSlider<float>* slider : {mpSlider.Get(), longer.Get()}) {
      TObservableBaseType<float>& value = slider == mpSlider.Get() ? mValue : longValue;
      // The drag before left the value elsewhere. At 0.5 the knob is back in the middle of the
      // track, where the press has to find it.
      value.SetValue(0.5f);
      const TRect track = slider->Slider().KnobTrackRect();
      const TPoint knob{track.mX + track.mWidth / 2, track.mY + 9};
      // On the knob: the value stays where it was.
      ASSERT_TRUE(Press(knob.mX + 4, knob.mY));
      EXPECT_FLOAT_EQ(value.Value(), 0.5f);
      DragTo(knob.mX + 14, knob.mY, c.mFlags);
      EXPECT_NEAR(value.Value(), c.mExpected, 1e-5) << track.mWidth;
      // With warping on, the pointer need not be at the last point given to DragTo, so the release
      // asks where it is.
      Release(Pointer().mX, Pointer().mY);
    }
  }
}

TEST_F(DeviceSliderTest, GesturesBracketEveryDragAndTheLabelResetsOnDoubleClick) {
  class TRecordingSlider : public TDeviceSlider<float> {
   public:
    using TDeviceSlider<float>::TDeviceSlider;
    // Both callbacks write into one list, which makes their order visible and not just their
    // number.
    void OnGesture(bool begins) override { mEvents.push_back(begins ? "begin" : "end"); }
    void OnSliderChanged() override { mEvents.push_back("change"); }
    std::vector<std::string> mEvents;
  };
  const TPtr<TRecordingSlider> slider(
      new TRecordingSlider(&mValue, TRange<float>{0.0f, 1.0f}, 0.25f, false, false));
  mpFrame->AddChild(slider);
  slider->SetPosition(0, 60);
  // Beside the knob: the value jumps there.
  ASSERT_TRUE(Press(100, 69));
  DragTo(120, 69);
  Release(120, 69);
  EXPECT_EQ(slider->mEvents, (std::vector<std::string>{"begin", "change", "change", "end"}));
  EXPECT_LT(mValue.Value(), 0.5f);
  slider->mEvents.clear();
  // The label's double click is the reset.
  DoubleClick(10, 69);
  Release(10, 69);
  EXPECT_FLOAT_EQ(mValue.Value(), 0.25f);
  EXPECT_EQ(slider->mEvents, (std::vector<std::string>{"change"}));
}

TEST_F(DeviceSliderTest, ValueTextFollowsTheValueAndWaitsWhileHidden) {
  EXPECT_EQ(Utf8(mpSlider->ValueTextView().Caption()), "50.000 %");
  mValue.SetValue(0.75f);
  EXPECT_EQ(Utf8(mpSlider->ValueTextView().Caption()), "75.000 %");
  mpSlider->SetVisible(false);
  mValue.SetValue(0.1f);
  EXPECT_TRUE(mpSlider->IsCaptionUpdatePending());
  // The text still says 75 although the value is 0.1: a hidden slider only notes that its caption
  // is out of date, and showing it catches up.
  EXPECT_EQ(Utf8(mpSlider->ValueTextView().Caption()), "75.000 %");
  mpSlider->SetVisible(true);
  EXPECT_FALSE(mpSlider->IsCaptionUpdatePending());
  EXPECT_EQ(Utf8(mpSlider->ValueTextView().Caption()), "10.000 %");
  // A new converter relabels at once.
  mpSlider->SetValueConverter(TPtr<TValueConverter<float>>(new TValueConverter<float>(
      TRange<float>{0.0f, 10.0f}, TString(u"dB"), TString(), TString(u"%.1f"), TString(u"%g"))));
  // The converter spreads the slider's 0..1 over 0..10, so the value 0.1 reads 1.0.
  EXPECT_EQ(Utf8(mpSlider->ValueTextView().Caption()), "1.0 dB");
  EXPECT_EQ(mpSlider->ValueBox().Converter(), mpSlider->ValueConverter());
  EXPECT_EQ(mpSlider->Dragger().Converter(), mpSlider->ValueConverter());
}

TEST_F(DeviceSliderTest, ACutNameShowsItselfAsTooltip) {
  // "Cutoff" fits into 60 pixels and needs no tooltip. The long name is cut and gets one, and at
  // 400 pixels it fits again, so the tooltip has to go.
  EXPECT_TRUE(mpSlider->NameLabel().ToolTip().IsEmpty());
  mpSlider->SetLabel(TString(u"A very long parameter name"));
  EXPECT_EQ(Utf8(mpSlider->NameLabel().ToolTip()), "A very long parameter name");
  mpSlider->SetNameWidth(400);
  EXPECT_TRUE(mpSlider->NameLabel().ToolTip().IsEmpty());
  Screenshot("device-slider");
}

// The integer twin over 0..100, default 50, in the same window.
class IntDeviceSliderTest : public PointingFixture {
 protected:
  IntDeviceSliderTest() {
    mpWindow->Impl()->SetClientRect(TRect{100, 100, 400, 200});
    mpFrame->SetSize(400, 200);
    mpSlider = new TDeviceSlider<int>(&mValue, TRange<int>{0, 100}, 50, false, false);
    mpSlider->SetLabel(TString(u"0 & 1"));
    mpFrame->AddChild(mpSlider);
    mpSlider->SetPosition(0, 10);
  }
  ~IntDeviceSliderTest() override { ReleaseMouseCapture(0, 0, 0); }
  // The absolute rectangle is in the coordinates that Press and Release take. Both get the same
  // point, so this is a click and not a drag.
  void ClickCentre(const TView& view) {
    const TRect rect = view.AbsoluteRect();
    Press(rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2);
    Release(rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2);
  }

  TObservableBaseType<int> mValue{30};
  TPtr<TDeviceSlider<int>> mpSlider;
};

TEST_F(IntDeviceSliderTest, HiddenChangesShowLaterTheLabelResetsAndArrowsStayInRange) {
  // The exact form of the integer caption is left open: it is compared with its earlier self and
  // then searched for the number.
  const std::string shown = Utf8(mpSlider->ValueTextView().Caption());
  mpSlider->SetVisible(false);
  mValue.SetValue(70);
  EXPECT_TRUE(mpSlider->IsCaptionUpdatePending());
  EXPECT_EQ(Utf8(mpSlider->ValueTextView().Caption()), shown);
  mpSlider->SetVisible(true);
  EXPECT_NE(Utf8(mpSlider->ValueTextView().Caption()), shown);
  EXPECT_NE(Utf8(mpSlider->ValueTextView().Caption()).find("70"), std::string::npos);
  // The label's double click is the default.
  DoubleClick(10, 19);
  Release(10, 19);
  EXPECT_EQ(mValue.Value(), 50);
  // The arrows step and stop at the ends.
  struct TCase {
    int mFrom;
    bool mRight;
    int mTo;
  };
  // One click changes the value by 1. At 100 the right arrow and at 0 the left one must leave it
  // alone, while 1 to 0 shows that the last step to an end is still taken.
  for (const TCase& c : {TCase{50, true, 51}, TCase{100, true, 100}, TCase{0, false, 0},
                         TCase{1, false, 0}}) {
    SCOPED_TRACE(c.mFrom);
    mValue.SetValue(c.mFrom);
    TIncDecButtonPair& arrows = mpSlider->Slider().StepButtons();
    ClickCentre(c.mRight ? static_cast<const TView&>(arrows.RightArrow())
                         : static_cast<const TView&>(arrows.LeftArrow()));
    EXPECT_EQ(mValue.Value(), c.mTo);
  }
}

}  // namespace

}  // namespace velmora
