/*
 * Checks the editors of the gainer, DC offset, stereo expander and repeater devices in both
 * directions. Pointer gestures on a control must change the matching device value, and values set
 * on the device must show in the control. One test runs a table of gestures that pairs each
 * control with a reader of its value; the others check captions, sizes, enabled states and layout.
 * Most tests call Draw() after placing the views and before they click, drag or measure.
 */
#include "editors/device_editors/UtilityDeviceEditors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/modulation_character/DcOffsetDevice.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/RepeaterDevice.h"
#include "devices/modulation_character/StereoExpanderDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/RackView.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::BodyRackOf;
using DeviceEditorTest::DeviceEditorFixture;
using DeviceEditorTest::OptionOf;
using DeviceEditorTest::PressedButton;
using DeviceEditorTest::SliderParameters;
using DeviceEditorTest::TControlCase;
using DeviceEditorTest::ValueOf;
using DeviceEditorTest::ViewsOf;
using VelmoraTest::Utf8;

class UtilityDeviceEditorsTest : public DeviceEditorFixture {};

// Puts all four editors on one frame and collects a gesture and a value reader for each control.
// The table is then run as a whole, and each gesture has to make a single undo step.
TEST_F(UtilityDeviceEditorsTest, EachControlIsOneUndoStepOnItsValue) {
  auto* gainer = Add<TGainerDevice>();
  auto* dc = Add<TDcOffsetDevice>();
  auto* expander = Add<TStereoExpanderDevice>();
  auto* repeater = Add<TRepeaterDevice>();
  const TPtr<TGainerDeviceView> g = Show<TGainerDeviceView>(gainer);
  const TPtr<TDcOffsetDeviceView> d = Show<TDcOffsetDeviceView>(dc);
  const TPtr<TStereoExpanderDeviceView> e = Show<TStereoExpanderDeviceView>(expander);
  const TPtr<TRepeaterDeviceView> r = Show<TRepeaterDeviceView>(repeater);
  // The views are spread out so that a click or drag meant for one editor does not land on
  // another; the gainer stays where Show put it.
  d->SetPosition(10, 140);
  e->SetPosition(400, 10);
  r->SetPosition(400, 140);
  // Sliders are compared by the parameter they edit, in rack order, so a swapped or wrongly bound
  // slider fails even if it looks right.
  EXPECT_EQ(
      SliderParameters(*BodyRackOf(*g)),
      (std::vector<TFilterDeviceParameter*>{gainer->mpVolume.Get(), gainer->mpPanning.Get()}));
  EXPECT_EQ(SliderParameters(*BodyRackOf(*e)),
            (std::vector<TFilterDeviceParameter*>{expander->mpStereoWidth.Get(),
                                                  expander->mpSurroundWidth.Get()}));
  Draw();
  Screenshot("utility-views");

  const std::vector<TSwitchButtonViewPair<float>*> autoDc =
      ViewsOf<TSwitchButtonViewPair<float>>(*BodyRackOf(*d));
  // The switch is found by its type alone, so there must be just one such pair in the body.
  ASSERT_EQ(autoDc.size(), 1u);
  TView* autoDcSwitch = &autoDc[0]->Switch();

  // Each row holds a name, the gesture and a reader returning the value as a float. The mono mix
  // mode is an integer option, hence its own lambda with a cast. Its row clicks button 0 because a
  // new device starts with button 2 pressed, and a click there would change nothing to undo.
  const std::vector<TControlCase> cases = {
      {"gain", DragOf(*g, gainer->mpVolume.Get()), ValueOf(gainer->mpVolume.Get())},
      {"panning", DragOf(*g, gainer->mpPanning.Get()), ValueOf(gainer->mpPanning.Get())},
      {"left invert", ClickOf(g->LeftInvert()), OptionOf(gainer->mLPhaseInvert)},
      {"right invert", ClickOf(g->RightInvert()), OptionOf(gainer->mRPhaseInvert)},
      {"dc offset", DragOf(*d, dc->mpDCOffset.Get()), ValueOf(dc->mpDCOffset.Get())},
      {"auto dc", ClickOf(*autoDcSwitch), ValueOf(dc->mpAutoDC.Get())},
      {"expand", DragOf(*e, expander->mpStereoWidth.Get()), ValueOf(expander->mpStereoWidth.Get())},
      {"surround", DragOf(*e, expander->mpSurroundWidth.Get()),
       ValueOf(expander->mpSurroundWidth.Get())},
      {"mono mix L", ClickOf(*e->MonoMixButtons().ButtonAt(0)),
       [&] { return float(expander->mMonoMixMode.Value()); }},
      {"mode triplet", ClickOf(*r->ModeButtons().ButtonAt(3)), ValueOf(repeater->mpMode.Get())},
      {"divisor", DragOf(*r, repeater->mpDivisor.Get()), ValueOf(repeater->mpDivisor.Get())},
      {"sync lines", ClickOf(*r->SyncButtons().ButtonAt(1)), ValueOf(repeater->mpSyncMode.Get())},
      {"hold", ClickOf(r->HoldSwitch()), OptionOf(repeater->mHold)},
  };
  ExpectEachOneUndoStep(cases);
}

// Fixes the look of the gainer and expander rows and shows that the two invert switches work
// independently.
TEST_F(UtilityDeviceEditorsTest, UtilityRowsHaveTheirCaptionsAndSizes) {
  auto* gainer = Add<TGainerDevice>();
  auto* expander = Add<TStereoExpanderDevice>();
  const TPtr<TGainerDeviceView> g = Show<TGainerDeviceView>(gainer);
  const TPtr<TStereoExpanderDeviceView> e = Show<TStereoExpanderDeviceView>(expander);
  e->SetPosition(400, 10);
  Draw();
  for (const TSwitchButton<bool>* invert : {&g->LeftInvert(), &g->RightInvert()}) {
    EXPECT_EQ(invert->Size(), (TSurfaceSize{84, 18}));
    EXPECT_EQ(invert->Style(), kSwitchIconRounded);
  }
  EXPECT_EQ(Utf8(g->LeftInvert().OnButton().Caption()), "Left");
  // The caption is the same on and off, so toggling does not change the text.
  EXPECT_EQ(Utf8(g->LeftInvert().OffButton().Caption()), "Left");
  EXPECT_EQ(Utf8(g->RightInvert().OnButton().Caption()), "Right");
  EXPECT_EQ(e->MonoMixButtons().Size(), (TSurfaceSize{80, 18}));
  ASSERT_EQ(e->MonoMixButtons().ButtonCount(), 3);
  EXPECT_EQ(Utf8(e->MonoMixButtons().ButtonAt(2)->Caption()), "L+R");
  // A new expander starts on "L+R", the last of the three buttons.
  EXPECT_EQ(PressedButton(e->MonoMixButtons()), 2);
  // Both inverts at once.
  ClickCentre(g->LeftInvert());
  // The second click must leave the first switch on: the inverts are separate options, not a
  // choice between two. Device and switch are both checked afterwards.
  ClickCentre(g->RightInvert());
  EXPECT_TRUE(gainer->mLPhaseInvert.Value());
  EXPECT_TRUE(gainer->mRPhaseInvert.Value());
  EXPECT_TRUE(g->LeftInvert().IsOn());
  EXPECT_TRUE(g->RightInvert().IsOn());
  Draw();
  Screenshot("gainer-both-inverted");
}

TEST_F(UtilityDeviceEditorsTest, AutoDcDisablesTheOffsetSlider) {
  auto* dc = Add<TDcOffsetDevice>();
  const TPtr<TDcOffsetDeviceView> view = Show<TDcOffsetDeviceView>(dc);
  Draw();
  TFilterDeviceSlider& slider = view->OffsetSlider();
  EXPECT_TRUE(slider.IsEnabled());
  // Taken in absolute coordinates so that it can be compared with the frame's dirty rectangles
  // below.
  const TRect bar = slider.Slider().AbsoluteRect();
  dc->mpAutoDC->SetValue(1.0f);
  // Checked before any refresh, so the slider has to follow the parameter at once.
  EXPECT_FALSE(slider.IsEnabled());
  // The next paint pass shows it disabled: its rectangle was redrawn.
  mpFrame->RefreshRecursive();
  // One dirty rectangle touching the bar is enough; its exact bounds do not matter.
  bool barDirty = false;
  for (const TRect& rect : mpFrame->DirtyRects()) barDirty = barDirty || RectsOverlap(rect, bar);
  EXPECT_TRUE(barDirty);
  Draw();
  Screenshot("dc-offset-auto");
  // A disabled bar takes no drag.
  const float offset = dc->mpDCOffset->Value();
  EXPECT_TRUE(DragSlider(slider).empty());
  // Exact comparison is right here, since the value must not have been written at all.
  EXPECT_EQ(dc->mpDCOffset->Value(), offset);
  dc->mpAutoDC->SetValue(0.0f);
  EXPECT_TRUE(slider.IsEnabled());
  // Stored between the states: on from 0.5.
  dc->mpAutoDC->SetValue(0.4f);
  // The slider was already enabled, so this shows that 0.4 leaves it so, while 0.5 itself already
  // counts as on.
  EXPECT_TRUE(slider.IsEnabled());
  dc->mpAutoDC->SetValue(0.5f);
  EXPECT_FALSE(slider.IsEnabled());
}

// The divisor text depends on the mode as well as on the divisor, so a mode change alone must
// rewrite it.
TEST_F(UtilityDeviceEditorsTest, RepeaterModeChangeRefreshesTheDivisorTexts) {
  auto* repeater = Add<TRepeaterDevice>();
  const TPtr<TRepeaterDeviceView> view = Show<TRepeaterDeviceView>(repeater);
  repeater->mpMode->SetValue(float(TRepeaterDevice::kFree));
  repeater->mpDivisor->SetValue(0.5f);
  Draw();
  TFilterDeviceSlider& divisor = view->DivisorSlider();
  // Free mode shows the divisor with two decimals; the even and triplet modes below show the same
  // 0.5 as the whole number 16.
  EXPECT_EQ(Utf8(divisor.ValueTextView().Caption()), "1 / 16.00");
  // The mode is set through the observable for the displayed value, and the caption is read with
  // no refresh or paint in between.
  repeater->mpMode->GuiValueObservable().SetValue(float(TRepeaterDevice::kEven));
  EXPECT_EQ(Utf8(divisor.ValueTextView().Caption()), "1 / 16");
  repeater->mpMode->GuiValueObservable().SetValue(float(TRepeaterDevice::kTriplet));
  EXPECT_EQ(Utf8(divisor.ValueTextView().Caption()), "1 / 16");
  // Only the text is formatted anew; the stored divisor stays as it was.
  EXPECT_EQ(repeater->mpDivisor->Value(), 0.5f);
  Draw();
  Screenshot("repeater");
}

TEST_F(UtilityDeviceEditorsTest, RepeaterHoldSwitchSitsLevelWithThePadsBottom) {
  auto* repeater = Add<TRepeaterDevice>();
  const TPtr<TRepeaterDeviceView> view = Show<TRepeaterDeviceView>(repeater);
  Draw();
  const TView* rack = BodyRackOf(*view);
  ASSERT_NE(rack, nullptr);
  const TView& pads = view->PadRow();
  const TView& hold = view->HoldSwitch();
  // The pads start where the body rack ends, 4 pixels from the top, and the next check adds 4 more
  // pixels on their right for the view's full width.
  EXPECT_EQ(pads.Position(), (TPoint{rack->Width(), 4}));
  EXPECT_EQ(view->Width(), rack->Width() + pads.Width() + 4);
  EXPECT_EQ(hold.Size(), (TSurfaceSize{40, 18}));
  // Compares bottom edges, so with a height of 18 the switch starts 18 pixels above the lower edge
  // of the pads.
  EXPECT_EQ(hold.Position().mY + hold.Height(), pads.Position().mY + pads.Height());
  // The right edge stays 5 pixels inside the rack, which keeps the switch clear of the pads.
  EXPECT_EQ(hold.Position().mX + hold.Width(), rack->Width() - 5);
  EXPECT_EQ(Utf8(view->HoldSwitch().OnButton().Caption()), "Hold");
  EXPECT_EQ(view->ModeButtons().Size(), (TSurfaceSize{218, 18}));
  EXPECT_EQ(Utf8(view->SyncButtons().ButtonAt(0)->Caption()), "Repeats");
  // The hold switch does not cover the controls above it.
  for (const TPtr<TView>& child : rack->Children()) {
    // A hidden control may keep a rectangle under the switch without being covered by it.
    if (!child->IsVisible()) continue;
    // Child positions are relative to the rack, so its vertical offset is added before comparing
    // with the switch, which is placed in the view's coordinates.
    const TRect row{child->Position().mX, child->Position().mY + rack->Position().mY,
                    child->Width(), child->Height()};
    EXPECT_FALSE(RectsOverlap(
        row, TRect{hold.Position().mX, hold.Position().mY, hold.Width(), hold.Height()}));
  }
}

}  // namespace

}  // namespace velmora
