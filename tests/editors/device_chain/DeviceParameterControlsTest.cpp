/*
 * Checks the controls that show and edit a parameter of a filter device: sliders, switch buttons
 * and fields, value boxes, labels and edit fields. The fixture has a 400 by 200 frame and a scene
 * with a test device, and a test builds its controls on that device's parameters. The checks run
 * both ways: mouse events or typed text go in and the parameter, the undo history and the reported
 * gestures are read, or the parameter is set and the control's look is read. Gesture hook, label
 * clock and timer dispatcher are shared by the whole process, so a test that installs one has its
 * own setting up and clearing to do.
 */
#include "editors/device_chain/DeviceParameterControls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <thread>

#include "document/DocumentGestures.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/TextField.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using ControlsTest::TScopedFonts;
using DeviceViewTest::TDeviceScene;
using VelmoraTest::Gesture;
using VelmoraTest::LastStepName;
using VelmoraTest::Utf8;

// The test device's parameters in a 400 x 200 window.
class DeviceParameterControlsTest : public ControlsFixture {
 protected:
  DeviceParameterControlsTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{400, 200});
    // The frame fills the client area, so positions in the frame are also the coordinates that the
    // mouse events use.
    mpFrame->SetSize(400, 200);
    mpDevice = mScene.Add(TPtr<TTestDevice>(new TTestDevice()));
  }
  // A test that stops between a press and its release would otherwise leave the mouse captured by
  // a control that is about to go.
  ~DeviceParameterControlsTest() override { ReleaseMouseCapture(0, 0, 0); }

  template <typename TControlType>
  TPtr<TControlType> Add(const TPtr<TControlType>& control, int32_t x, int32_t y) {
    control->SetPosition(x, y);
    mpFrame->AddChild(control);
    return control;
  }
  TDocumentRoot& Document() { return mScene.Document(); }

  TScopedFonts mFonts;
  TDeviceScene mScene;
  // Not owned: the scene holds the device, which lives as long as the scene does.
  TTestDevice* mpDevice = nullptr;
};

TEST_F(DeviceParameterControlsTest, FlagsDecideFrameAndIndicatorWhichSitsRightOfTheBar) {
  struct TCase {
    const char* mWhat;
    int mFlags;
    bool mFrame;
    bool mIndicator;
  };
  TFilterDeviceParameter* level = mpDevice->mpLevel.Get();
  // The frame goes with flag 4, the indicator with any of 1, 2 and 4. So 15 gives both, 1 or 2 the
  // indicator alone, and 8 neither.
  for (const TCase& c : {
           TCase{"default", 15, true, true},
           TCase{"mappable only", 4, true, true},
           TCase{"automatable only", 1, false, true},
           TCase{"envelope only", 2, false, true},
           TCase{"none of 1, 2, 4", 8, false, false},
       }) {
    SCOPED_TRACE(c.mWhat);
    // Set before the controls are made, which then decide on their overlay and indicator.
    level->SetFlags(c.mFlags);
    const TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(level, 0));
    EXPECT_EQ(slider->OverlayView().Get() != nullptr, c.mFrame);
    ASSERT_EQ(slider->AutomationIndicator() != nullptr, c.mIndicator);
    const TPtr<TFilterDeviceSwitchButton> button(
        new TFilterDeviceSwitchButton(level, kSwitchIconRounded));
    EXPECT_EQ(button->OverlayView().Get() != nullptr, c.mFrame);
    const TRect bar{slider->Slider().Position().mX, 0, slider->Slider().Width(), 18};
    if (c.mIndicator) {
      const TView& indicator = *slider->AutomationIndicator();
      // The slider gives up 14 of its 180 pixels: the bar is 166 wide, and the 12 pixel indicator
      // starts right at its end.
      EXPECT_EQ(bar.mWidth, 180 - 14);
      EXPECT_EQ(indicator.Size(), (TSurfaceSize{12, 18}));
      EXPECT_EQ(indicator.Position(), (TPoint{bar.mX + bar.mWidth, 0}));
    } else {
      // Exactly a plain device slider.
      TObservableBaseType<float> plainValue;
      // The reference for a parameter without an indicator: no space may be kept free for the
      // missing part.
      const TDeviceSlider<float> plain(&plainValue, TRange<float>{0, 1}, 0, false, false);
      EXPECT_EQ(slider->Size(), plain.Size());
      EXPECT_EQ(bar.mWidth, plain.Slider().Width());
      EXPECT_EQ(slider->ValueTextView().Position(), plain.ValueTextView().Position());
    }
  }
  // Field overlays come whatever the flags.
  EXPECT_NE(TPtr<TFilterDeviceSwitchButtonField>(
                new TFilterDeviceSwitchButtonField(mpDevice->mpSteps.Get()))
                ->OverlayView()
                .Get(),
            nullptr);
}

TEST_F(DeviceParameterControlsTest, CompactSliderTakesValueIndicatorAndNoBar) {
  const TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(mpDevice->mpLevel.Get(), 0));
  // Both calls are needed here: the value box has to take the bar's place, and the parts have to
  // be laid out in the smaller size.
  SetCompactMode(static_cast<TDeviceSlider<float>&>(*slider));
  SetCompactLayout(static_cast<TDeviceSlider<float>&>(*slider));
  // The value takes 60 pixels and the indicator the next 12, which makes 72 in all.
  EXPECT_EQ(slider->Size(), (TSurfaceSize{60 + 12, 18}));
  EXPECT_EQ(slider->AutomationIndicator()->Position(), (TPoint{60, 0}));
  EXPECT_TRUE(slider->ValueBox().IsVisible());
  EXPECT_FALSE(slider->Slider().IsVisible());
  // A vertical slider's indicator goes centred below its shortened bar.
  const TPtr<TFilterDeviceSlider> vertical(new TFilterDeviceSlider(mpDevice->mpLevel.Get(), 1));
  const TDeviceSliderBar<float>& bar = vertical->Slider();
  // Upright, the indicator takes 16 pixels off the length, leaving 164 for the bar.
  EXPECT_EQ(bar.Height(), 180 - 16);
  EXPECT_EQ(vertical->AutomationIndicator()->Position(),
            (TPoint{(vertical->Width() - 12) / 2, bar.Position().mY + bar.Height()}));
}

TEST_F(DeviceParameterControlsTest, DragsAreOneUndoStepAndBipolarSnapsToTheMiddle) {
  TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = true;
  // A panning parameter over -1 .. 1: one pixel of the 250 is 0.008.
  TFilterDeviceParameter* pan = mpDevice->mpPan.Get();
  pan->SetRange(TRange<float>{-1.0f, 1.0f});
  const TPtr<TFilterDeviceSlider> slider = Add(TPtr<TFilterDeviceSlider>(
      new TFilterDeviceSlider(pan, 0)), 0, 20);
  // Less than half a pixel's worth, 0.004, away from the middle.
  pan->SetValue(-0.003f);
  const TRect track = slider->Slider().KnobTrackRect();
  // The press has to land on the knob itself, so its pixel is worked out with the slider's own
  // converter: the track's left edge plus the position of the value on the track.
  const int32_t knob =
      track.mX + int32_t(slider->ValueConverter()->ValueToPosition(pan->Value(), pan->Range(),
                                                                   track.mWidth));
  const std::string step = Gesture(Document(), [&] {
    Mouse(knob, 29, kMouseLeftDown, kMouseFlagLeftHeld);
    // One pixel to the right would give -0.003 + 0.008 = 0.005. This passes over the middle
    // without meeting it, so the 0 expected below can come only from snapping.
    Mouse(knob + 1, 29, kMouseMove, kMouseFlagLeftHeld);
    Mouse(knob + 1, 29, kMouseLeftUp, 0);
  });
  EXPECT_FALSE(step.empty());
  // An exact comparison on purpose: snapping has to give the middle itself, not a value close to
  // it.
  EXPECT_EQ(pan->GuiValueObservable().Value(), 0.0f);
  EXPECT_EQ(pan->Value(), 0.0f);
  Document().Undo();
  // A single undo leads back to the value before the press, so the whole drag was one step.
  EXPECT_FLOAT_EQ(pan->Value(), -0.003f);
}

TEST_F(DeviceParameterControlsTest, RenamesAndNewConvertersShowAtOnce) {
  TFilterDeviceParameter* level = mpDevice->mpLevel.Get();
  const TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(level, 0));
  EXPECT_EQ(Utf8(slider->Label()), "Level");
  level->DisplayNameObservable().SetValue(TString(u"Drive"));
  EXPECT_EQ(Utf8(slider->Label()), "Drive");
  const TPtr<TValueConverter<float>> decibels(new TValueConverter<float>(
      TRange<float>{0.0f, 10.0f}, TString(u"dB"), TString(), TString(u"%.1f"), TString(u"%g")));
  level->SetValue(0.5f);
  // The value is not touched after this, so the new text has to come from the change of converter
  // alone. Half of the range 0 to 1 maps to half of 0 to 10, hence "5.0 dB".
  level->SetValueConverter(decibels);
  EXPECT_EQ(Utf8(slider->ValueTextView().Caption()), "5.0 dB");
  EXPECT_EQ(slider->Dragger().Converter(), decibels);
  // An override reaches the dragger only.
  const TPtr<TValueConverter<float>> percent(new TValueConverter<float>(
      TRange<float>{0.0f, 100.0f}, TString(u"%"), TString(), TString(u"%.0f"), TString(u"%g")));
  level->SetOverrideValueConverter(percent);
  // The slider itself stays with the decibels while its dragger has moved on to percent.
  EXPECT_EQ(slider->ValueConverter(), decibels);
  EXPECT_EQ(slider->Dragger().Converter(), percent);
}

TEST_F(DeviceParameterControlsTest, SwitchesAndFieldsShowTheirValues) {
  TFilterDeviceParameter* on = mpDevice->mpSwitch.Get();
  struct TCase {
    const char* mWhat;
    TSwitchButtonStyle mStyle;
    float mValue;
    TSurfaceSize mSize;
    bool mOnDown;
    TRect mOnRect, mOffRect;
  };
  // The two buttons overlap by two pixels. Of 60, each takes half and one more, 31, and the second
  // starts at 29. An odd height of 19 splits into 9 and 10, which gives heights of 10 and 11 with
  // the second starting at 8.
  for (const TCase& c : {
           TCase{"side by side at 0.5 is off", kSwitchSideBySide, 0.5f, {60, 18}, false,
                 {0, 0, 31, 18}, {29, 0, 31, 18}},
           TCase{"stacked, odd height", kSwitchStacked, 1.0f, {18, 19}, true, {0, 0, 18, 10},
                 {0, 8, 18, 11}},
       }) {
    SCOPED_TRACE(c.mWhat);
    // Exactly 0.5 still counts as off; the second case has the full value of 1.
    on->SetValue(c.mValue);
    const TPtr<TFilterDeviceSwitchButton> button(new TFilterDeviceSwitchButton(on, c.mStyle));
    button->SetSize(c.mSize.mWidth, c.mSize.mHeight);
    // The two looks are checked as opposites: one button is down and the other is up.
    EXPECT_EQ(button->OnButton().RestState() == TSkin::kButtonLookDown, c.mOnDown);
    EXPECT_EQ(button->OffButton().RestState() == TSkin::kButtonLookDown, !c.mOnDown);
    const TButton& onButton = button->OnButton();
    const TButton& offButton = button->OffButton();
    EXPECT_EQ((TRect{onButton.Position().mX, onButton.Position().mY, onButton.Width(),
                     onButton.Height()}),
              c.mOnRect);
    EXPECT_EQ((TRect{offButton.Position().mX, offButton.Position().mY, offButton.Width(),
                     offButton.Height()}),
              c.mOffRect);
  }
  // Fields: one button per whole step, the nearest pressed.
  struct TFieldCase {
    float mMax;
    float mValue;
    int32_t mCount;
    int32_t mPressed;
  };
  TFilterDeviceParameter* steps = mpDevice->mpSteps.Get();
  // A range up to 3 has the steps 0, 1, 2 and 3, so four buttons, and 1.6 presses number 2. A
  // maximum of 2.4 leaves out the partial step and gives three. At 10 of 10 the last of eleven is
  // down.
  for (const TFieldCase& c : {TFieldCase{3.0f, 1.6f, 4, 2}, TFieldCase{2.4f, 0.4f, 3, 0},
                              TFieldCase{10.0f, 10.0f, 11, 10}}) {
    SCOPED_TRACE(c.mMax);
    // Range and value come before the field is made, since the number of buttons follows from the
    // range.
    steps->SetRange(TRange<float>{0.0f, c.mMax});
    steps->GuiValueObservable().SetValue(c.mValue);
    const TPtr<TFilterDeviceSwitchButtonField> field(new TFilterDeviceSwitchButtonField(steps));
    ASSERT_EQ(field->ButtonCount(), c.mCount);
    for (int32_t i = 0; i < c.mCount; ++i) {
      // Goes through all the buttons, so that a second pressed one would be found too.
      EXPECT_EQ(field->ButtonAt(i)->RestState() == TSkin::kButtonLookDown, i == c.mPressed) << i;
    }
  }
}

// The flags reported since the last clear, in order. Global because the hook is a plain function
// and gets no context here.
std::vector<int> gGestureFlags;
void RecordGesture(void* /*context*/, const TParameterList& /*parameters*/, uint8_t flag) {
  gGestureFlags.push_back(flag);
}

TEST_F(DeviceParameterControlsTest, SwitchClicksReportTheirButtonAsGesture) {
  TFilterDeviceParameter* on = mpDevice->mpSwitch.Get();
  on->SetValue(1.0f);
  const TPtr<TFilterDeviceSwitchButton> button =
      Add(TPtr<TFilterDeviceSwitchButton>(new TFilterDeviceSwitchButton(on, kSwitchSideBySide)),
          10, 10);
  // Left over from whichever test ran before, so it is emptied before the hook is set.
  gGestureFlags.clear();
  SetParameterGestureHook(&RecordGesture, nullptr);
  // A right click on "Off" switches off and reports the right button.
  const TRect off = button->OffButton().AbsoluteRect();
  const std::string step = Gesture(Document(), [&] {
    Mouse(off.mX + 10, off.mY + 9, kMouseRightDown, kMouseFlagRightHeld);
    Mouse(off.mX + 10, off.mY + 9, kMouseRightUp, 0);
  });
  EXPECT_FALSE(step.empty());
  EXPECT_EQ(on->Value(), 0.0f);
  // A right click reports 1, and a single time for press and release together.
  EXPECT_EQ(gGestureFlags, (std::vector<int>{1}));
  // "On" while on stays on and still reports, the left button as 0.
  const TRect onRect = button->OnButton().AbsoluteRect();
  // The value is 0 after the right click, so the first round switches on. The second finds it on
  // already and must change nothing but still report, which adds the two zeros to the list.
  for (int i = 0; i < 2; ++i) {
    Mouse(onRect.mX + 10, onRect.mY + 9, kMouseLeftDown, kMouseFlagLeftHeld);
    Mouse(onRect.mX + 10, onRect.mY + 9, kMouseLeftUp, 0);
  }
  EXPECT_EQ(on->Value(), 1.0f);
  EXPECT_EQ(gGestureFlags, (std::vector<int>{1, 0, 0}));
  // The hook outlives the test unless it is taken out, and would go on recording the gestures of
  // later ones.
  SetParameterGestureHook(nullptr, nullptr);
}

TEST_F(DeviceParameterControlsTest, ValueBoxStepsSmallWithEitherButtonAndFollowsTheConverter) {
  TFilterDeviceParameter* level = mpDevice->mpLevel.Get();
  // A wide range with the value in its middle, so that two steps upwards stay clear of the upper
  // end.
  level->SetRange(TRange<float>{0.0f, 100.0f});
  level->GuiValueObservable().SetValue(50.0f);
  const TPtr<TFilterDeviceValueBox> box =
      Add(TPtr<TFilterDeviceValueBox>(new TFilterDeviceValueBox(level)), 10, 10);
  EXPECT_EQ(box->Range().mMax, 100.0f);
  EXPECT_EQ(box->Text(), level->ValueText());
  gGestureFlags.clear();
  SetParameterGestureHook(&RecordGesture, nullptr);
  const float small = box->Converter()->SmallStepFor(50.0f, box->Range());
  // If both steps were equal, the cases below could not tell which of them a button took.
  ASSERT_LT(small, box->Converter()->LargeStepFor(50.0f, box->Range()));
  struct TCase {
    bool mRight;
    float mValue;
    std::vector<int> mGestures;
  };
  // The cases build on each other: the left click goes from 50 to one small step above, the right
  // click from there to two. The right click is expected to report 0 and then 1.
  for (const TCase& c : {TCase{false, 50.0f + small, {0}}, TCase{true, 50.0f + 2 * small, {0, 1}}}) {
    SCOPED_TRACE(c.mRight);
    gGestureFlags.clear();
    // Asked for again in each round, so that the click meets the arrow wherever the box has it by
    // then.
    const TRect up = box->StepButtons().RightArrow().AbsoluteRect();
    const std::string step = Gesture(Document(), [&] {
      Mouse(up.mX + up.mWidth / 2, up.mY + up.mHeight / 2,
            c.mRight ? kMouseRightDown : kMouseLeftDown,
            c.mRight ? kMouseFlagRightHeld : kMouseFlagLeftHeld);
      Mouse(up.mX + up.mWidth / 2, up.mY + up.mHeight / 2, c.mRight ? kMouseRightUp : kMouseLeftUp,
            0);
    });
    EXPECT_FALSE(step.empty());
    EXPECT_FLOAT_EQ(level->Value(), c.mValue);
    EXPECT_EQ(gGestureFlags, c.mGestures);
  }
  SetParameterGestureHook(nullptr, nullptr);
  // A new converter relabels the box at once.
  const TPtr<TValueConverter<float>> decibels(new TValueConverter<float>(
      TRange<float>{0.0f, 10.0f}, TString(u"dB"), TString(), TString(u"%.1f"), TString(u"%g")));
  level->SetValueConverter(decibels);
  EXPECT_EQ(box->Converter(), decibels);
  // The expected text is made by the converter itself from the same value and range, so the check
  // holds whatever the steps above have left.
  EXPECT_EQ(Utf8(box->Text()), Utf8(decibels->ToString(level->Value(), box->Range())));
}

TEST_F(DeviceParameterControlsTest, ClickingASwitchRowTogglesAsOneUndoStep) {
  TFilterDeviceParameter* on = mpDevice->mpSwitch.Get();
  const TPtr<TFilterDeviceSwitchButton> button(new TFilterDeviceSwitchButton(on, kSwitchIconRounded));
  button->SetSize(18, 18);
  const TPtr<TSwitchButtonViewPair<float>> row =
      Add(TPtr<TSwitchButtonViewPair<float>>(new TSwitchButtonViewPair<float>(TString(u"Switch"),
                                                                             button)),
          10, 10);
  // The label takes 60 pixels and the button 18. The row starts at x 10, so a click at 20 falls on
  // the label and one at 75, which is 65 within the row, on the icon.
  EXPECT_EQ(row->Size(), (TSurfaceSize{78, 18}));
  const std::string step = Gesture(Document(), [&] {
    Mouse(20, 15, kMouseLeftDown, kMouseFlagLeftHeld);
    Mouse(20, 15, kMouseLeftUp, 0);
  });
  // A step name shows that the click on the label went into the undo history like a click on the
  // button.
  EXPECT_FALSE(step.empty());
  EXPECT_TRUE(button->IsOn());
  // On the icon itself too; an auto-repeated release does nothing.
  Gesture(Document(), [&] {
    Mouse(75, 15, kMouseLeftDown, kMouseFlagLeftHeld);
    Mouse(75, 15, kMouseLeftUp, 0);
  });
  EXPECT_FALSE(button->IsOn());
  // Called directly to read the answer: false means that the row did not take the release.
  EXPECT_FALSE(row->OnMouseUp(20, 15, kMouseFlagRepeated));
  // A disabled pair dims its label and takes no click.
  row->SetEnabled(false);
  EXPECT_EQ(row->Label().ColorMode(), kTextColorDimmedBody);
  EXPECT_FALSE(button->IsEnabled());
  // The button was off before, so a click that still got through would switch it on and show up in
  // the last check.
  Mouse(20, 15, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(20, 15, kMouseLeftUp, 0);
  EXPECT_FALSE(button->IsOn());
}

// The function runs on a thread of the role in this instance; what it
// sends the GUI role arrives with the next commands processed.
void SetInRole(TThreadRole role, TFilterDeviceParameter* parameter, float value) {
  // Read on the calling thread, because the instance context belongs to a thread and the new one
  // has to enter it by itself.
  const int32_t instance = CurrentInstanceIndex();
  std::thread thread([&] {
    TScopedInstanceContext context(instance);
    TScopedThreadRole scopedRole(role);
    parameter->SetValue(value);
  });
  // Joined before the commands are processed, so that whatever the thread has sent is already
  // waiting. The join also keeps the locals alive that the thread uses by reference.
  thread.join();
  TThreadCommunicator::Instance()->ProcessCommands();
}

// Milliseconds, moved on by hand in the test, so that no real time has to pass. LabelClock hands
// it to the dispatcher.
uint64_t gLabelClock = 1000;
uint64_t LabelClock() { return gLabelClock; }

TEST_F(DeviceParameterControlsTest, AutoLabelShowsTheDraggedValueUntilTheTickAfterTheDrag) {
  // Made before the label and destroyed after it: the inner block below ends the controls' life
  // first.
  TTimerDispatcher::Create(false);
  TTimerDispatcher::Instance()->SetClock(&LabelClock);
  // Both parts are needed: the clock says how late it is, and the frame event gives the timers
  // their chance to look at it.
  const auto tick = [](uint64_t milliseconds) {
    gLabelClock += milliseconds;
    ViewTest::TViewRig::Send(new TBeginOfNewFrameEvent());
  };
  {
    TFilterDeviceParameter* level = mpDevice->mpLevel.Get();
    const TPtr<TFilterDeviceMiniSlider> mini =
        Add(TPtr<TFilterDeviceMiniSlider>(new TFilterDeviceMiniSlider(level)), 10, 10);
    mini->SetSize(60, 14);
    const TPtr<TFilterDeviceSliderAutoLabel> label =
        Add(TPtr<TFilterDeviceSliderAutoLabel>(new TFilterDeviceSliderAutoLabel(level)), 10, 30);
    label->SetSize(80, 18);
    EXPECT_EQ(Utf8(label->Text()), "Level");
    // Text and tool tip swap roles: while the name is shown the tip has the value, and during a
    // drag the other way round.
    EXPECT_EQ(Utf8(label->ToolTip()), Utf8(label->ValueText()));
    EXPECT_EQ(Utf8(mini->ToolTip()), "Level - " + Utf8(level->ValueText()));
    // Automation leaves the name alone.
    SetInRole(kThreadRoleMidi, level, 0.6f);
    // The value did arrive in the GUI, so the name still being shown is a decision and not a
    // missed update.
    EXPECT_FLOAT_EQ(level->GuiValueObservable().Value(), 0.6f);
    EXPECT_TRUE(label->IsShowingName());
    // The first change of a drag shows the value; it stays while the drag
    // lasts past a tick.
    Mouse(20, 17, kMouseLeftDown, kMouseFlagLeftHeld);
    // The press alone sets no expectation; this move is the change of value that turns the label
    // over. The drag happens on the mini slider, and the label learns of it through the shared
    // parameter.
    Mouse(40, 17, kMouseMove, kMouseFlagLeftHeld);
    EXPECT_FALSE(label->IsShowingName());
    EXPECT_EQ(Utf8(label->Text()), Utf8(label->ValueText()));
    EXPECT_EQ(Utf8(label->ToolTip()), "Level");
    // A full period passes with the button still down, and the value has to stay.
    tick(TFilterDeviceSliderAutoLabel::kValueShownMs);
    EXPECT_FALSE(label->IsShowingName());
    Mouse(40, 17, kMouseLeftUp, 0);
    // The release does not bring the name back at once either: 1000 ms later the next tick of the
    // label's timer is still to come. One more full period then reaches it.
    tick(1000);
    EXPECT_FALSE(label->IsShowingName());
    tick(TFilterDeviceSliderAutoLabel::kValueShownMs);
    EXPECT_TRUE(label->IsShowingName());
    label->SetLabel(TString(u"Amount"));
    EXPECT_EQ(Utf8(label->Text()), "Amount");
  }
  TTimerDispatcher::Destroy();
}

TEST_F(DeviceParameterControlsTest, EditFieldReadsTypedTextOnlyWhenEditingEnds) {
  TFilterDeviceParameter* level = mpDevice->mpLevel.Get();
  // More digits than the field is expected to show, so writing the shown text back would change
  // the value and be noticed.
  level->SetValue(0.123456f);
  const TPtr<TFilterDeviceSliderEditField> field = Add(
      TPtr<TFilterDeviceSliderEditField>(new TFilterDeviceSliderEditField(level)), 10, 10);
  const std::string shown = Utf8(level->ValueText());
  EXPECT_EQ(Utf8(field->ShownText()), shown);
  const std::string before = LastStepName(Document());
  // The checks with CanUndo below mean something only if the history is empty to begin with.
  ASSERT_FALSE(Document().CanUndo());
  // Opening the field writes nothing back: the rounded text stays text.
  Gesture(Document(), [&] { field->TextField().BeginEditing(); });
  ASSERT_TRUE(field->TextField().IsEditing());
  EXPECT_EQ(level->Value(), 0.123456f);
  EXPECT_EQ(LastStepName(Document()), before);
  EXPECT_FALSE(Document().CanUndo());
  // Text that does not read changes nothing and records nothing; values
  // beyond the range stop at its ends.
  struct TCase {
    const char* mTyped;
    bool mChanges;
    float mClampedTo;
  };
  // A clamp value of -1 means that there is no end to compare with. The range is 0 to 1, so 100000
  // stops at 1 and -100000 at 0, while an empty text counts as unreadable and not as 0.
  for (const TCase& c : {TCase{"not a number", false, -1.0f}, TCase{"0.75", true, -1.0f},
                         TCase{"100000", true, 1.0f}, TCase{"-100000", true, 0.0f},
                         TCase{"", false, -1.0f}}) {
    SCOPED_TRACE(c.mTyped);
    const float old = level->Value();
    const std::string step = Gesture(Document(), [&] {
      // The first round goes on with the editing begun above; the later ones have to open the
      // field again.
      if (!field->TextField().IsEditing()) field->TextField().BeginEditing();
      field->TextField().SetText(TString(c.mTyped));
      field->TextField().EndEditing();
    });
    EXPECT_EQ(level->Value() != old, c.mChanges);
    if (c.mClampedTo >= 0.0f) EXPECT_EQ(level->Value(), c.mClampedTo);
    // After an unreadable text too, the field must go back to showing the parameter's value.
    EXPECT_EQ(Utf8(field->ShownText()), Utf8(level->ValueText()));
    // Each change is one step, undone here so that the history stays
    // empty for the texts that change nothing.
    EXPECT_EQ(Document().CanUndo(), c.mChanges) << step;
    if (Document().CanUndo()) Document().Undo();
    // The undo brings back the value from before the round, so all the texts start from the same
    // 0.123456.
    EXPECT_EQ(level->Value(), old);
    EXPECT_EQ(Utf8(field->ShownText()), Utf8(level->ValueText()));
  }
  // Hidden, it misses changes and catches up when shown.
  field->SetVisible(false);
  level->SetValue(0.5f);
  // The old text is still there: while hidden, the field has not followed the change to 0.5.
  EXPECT_NE(Utf8(field->ShownText()), Utf8(level->ValueText()));
  field->SetVisible(true);
  EXPECT_EQ(Utf8(field->ShownText()), Utf8(level->ValueText()));
}

}  // namespace

}  // namespace velmora
