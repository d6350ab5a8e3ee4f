/*
 * Checks the editors of the compatibility effects by clicking their controls and comparing the
 * view with the device after each change. Several tests follow a change that makes the view update
 * itself: a mode that swaps a slider's converter, a type that renames sliders, a filter type that
 * rebuilds part of a column, and an undo that must show in the buttons. The others fix positions,
 * sizes and icons. Views are drawn before a click or a reading that depends on their current
 * state.
 */
#include "editors/device_editors/CompatibilityEffectEditors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/DistortionDevice.h"
#include "devices/compatibility/FlangerDevice.h"
#include "devices/compatibility/LofiDevice.h"
#include "devices/compatibility/PhaserDevice.h"
#include "devices/compatibility/Reverb2Device.h"
#include "devices/compatibility/RingModDevice.h"
#include "devices/compatibility/StutterDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/TextView.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::BodyRackOf;
using DeviceEditorTest::DeviceEditorFixture;
using DeviceEditorTest::PressedButton;
using DeviceEditorTest::SliderParameters;
using VelmoraTest::Utf8;

class CompatibilityEffectEditorsTest : public DeviceEditorFixture {
 protected:
  // Draws first, so that the click lands where the view is now laid out, and returns what Gesture
  // reports. Callers expect a non-empty string from a click that changes the device.
  std::string Click(const TView& view) {
    Draw();
    return Gesture([&] { ClickCentre(view); });
  }
};

TEST_F(CompatibilityEffectEditorsTest, ReverbQualityButtonsFollowUndo) {
  auto* device = Add<TReverb2Device>();
  const TPtr<TReverb2DeviceView> view = Show<TReverb2DeviceView>(device);
  EXPECT_EQ(view->Width(), 378);
  const TView* rack = BodyRackOf(*view);
  ASSERT_NE(rack, nullptr);
  EXPECT_EQ(SliderParameters(*rack),
            (std::vector<TFilterDeviceParameter*>{
                device->mpReverbTime.Get(), device->mpLPFilter.Get(), device->mpPreDelay.Get(),
                device->mpDryMix.Get(), device->mpSend.Get()}));
  TSwitchButtonField<int>& quality = view->QualityField();
  EXPECT_EQ(Utf8(quality.ButtonAt(2)->Caption()), "Premium");
  // The starting quality is remembered rather than assumed, so the undo checks hold for any
  // default except 2, which the click could not change.
  const int before = device->mQualitySetup.Value();
  EXPECT_FALSE(Click(*quality.ButtonAt(2)).empty());
  EXPECT_EQ(device->mQualitySetup.Value(), 2);
  Draw();
  EXPECT_EQ(PressedButton(quality), 2);
  Screenshot("reverb2-premium");
  // The undo acts on the document, not on the view. The buttons must pick up the old value from
  // the device by the next draw.
  Document().Undo();
  EXPECT_EQ(device->mQualitySetup.Value(), before);
  Draw();
  EXPECT_EQ(PressedButton(quality), before);
}

// The mode gives "Skew" the converter of its kind; the slider shows it.
TEST_F(CompatibilityEffectEditorsTest, StutterSlidersTakeTheConvertersOfTheMode) {
  auto* device = Add<TStutterDevice>();
  const TPtr<TStutterDeviceView> view = Show<TStutterDeviceView>(device);
  EXPECT_EQ(view->RepeatSlider().Parameter(), device->mpDivisor.Get());
  EXPECT_EQ(view->SkewSlider().Parameter(), device->mpBuffer.Get());
  EXPECT_EQ(Utf8(view->ModeButtons().ButtonAt(1)->Caption()), "Sync");
  // Every step is a real change of mode, and the return to 1 shows that the converters are swapped
  // in both directions and not just once.
  for (const int mode : {1, 0, 1}) {
    SCOPED_TRACE(mode);
    EXPECT_FALSE(Click(*view->ModeButtons().ButtonAt(mode)).empty());
    EXPECT_EQ(device->mpMode->Value(), float(mode));
    // Compares the converters themselves: the slider must hold the one the parameter has now. With
    // the converter of the earlier mode it would show the same value in the wrong form.
    EXPECT_EQ(view->SkewSlider().ValueConverter(), device->mpBuffer->ValueConverter());
    EXPECT_EQ(view->RepeatSlider().ValueConverter(), device->mpDivisor->ValueConverter());
    EXPECT_EQ(Utf8(view->SkewSlider().ValueText()), Utf8(device->mpBuffer->ValueText()));
    Screenshot("stutter-mode" + std::to_string(mode));
  }
}

// The pressed button names the type that sounds; the sliders and the
// caption take the type's names while the parameters keep theirs.
TEST_F(CompatibilityEffectEditorsTest, DistortionNamesTheTypeThatSounds) {
  auto* device = Add<TDistortionDevice>();
  const TPtr<TDistortionDeviceView> view = Show<TDistortionDeviceView>(device);
  EXPECT_EQ(view->Width(), 311);
  TFilterDeviceSwitchButton& type = view->TypeSwitch();
  EXPECT_EQ(type.Size(), (TSurfaceSize{72, 18}));
  EXPECT_EQ(Utf8(type.OnButton().Caption()), "Fuzz");
  EXPECT_EQ(Utf8(type.OffButton().Caption()), "Amp");
  EXPECT_EQ(type.OnButton().Bitmap(), nullptr);
  // What the editor should show for one type: the parameter's value, the two slider labels, the
  // caption and the pressed button.
  struct TState {
    float mType;
    const char* mFirst;
    const char* mSecond;
    const char* mCaption;
    const char* mPressed;
  };
  const TState fuzz{1.0f, "Drive", "Filter Freq.", "Filter", "Fuzz"};
  const TState amp{0.0f, "Threshold", "Clamp", "Gate", "Amp"};
  const auto expect = [&](const TState& state) {
    Draw();
    EXPECT_EQ(device->mpType->Value(), state.mType);
    EXPECT_EQ(Utf8(view->FirstSlider().Label()), state.mFirst);
    EXPECT_EQ(Utf8(view->SecondSlider().Label()), state.mSecond);
    EXPECT_EQ(Utf8(view->ModeCaption().Caption()), state.mCaption);
    // The pressed button is found by its look, not by the parameter. If the "on" button is not
    // down, the "off" one is taken, so type 1 must give "Fuzz" and type 0 "Amp".
    const TButton& pressed =
        type.OnButton().RestState() == TSkin::kButtonLookDown ? type.OnButton() : type.OffButton();
    EXPECT_EQ(Utf8(pressed.Caption()), state.mPressed);
    EXPECT_EQ(Utf8(device->mpThreshold->DisplayName()), "Threshold");
    EXPECT_EQ(Utf8(device->mpLpOrClamp->DisplayName()), "LP/Clamp");
  };
  // A new device is a fuzz.
  expect(fuzz);
  Screenshot("distortion-fuzz");
  EXPECT_FALSE(Click(type.OffButton()).empty());
  expect(amp);
  Screenshot("distortion-amp");
  EXPECT_FALSE(Click(type.OnButton()).empty());
  expect(fuzz);
  // Takes back just the last click: the type went from fuzz to amp to fuzz, so one undo leaves
  // amp. The labels must follow although no button was clicked.
  Document().Undo();
  expect(amp);
}

// The smooth switch keeps 4 pixels to the frame's right edge.
TEST_F(CompatibilityEffectEditorsTest, LofiSmoothSwitchEndsAtTheHeaderRow) {
  auto* device = Add<TLofiDevice>();
  const TPtr<TLofiDeviceView> view = Show<TLofiDeviceView>(device);
  const TView* rack = BodyRackOf(*view);
  ASSERT_NE(rack, nullptr);
  EXPECT_EQ(view->Width(), rack->Width());
  EXPECT_EQ(SliderParameters(*rack).size(), 5u);
  const TView& smooth = view->SmoothSwitch();
  // Placement is checked on the outer view, size and images on the button that is its first child.
  EXPECT_EQ(smooth.Position().mX + smooth.Width(), view->Width() - 4);
  EXPECT_EQ(smooth.Position().mY, 6);
  auto* button = dynamic_cast<TFilterDeviceSwitchButton*>(smooth.Children()[0].Get());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Size(), (TSurfaceSize{24, 16}));
  EXPECT_NE(button->OnButton().Bitmap(), nullptr);
  EXPECT_NE(button->OnButton().PressedBitmap(), nullptr);
  EXPECT_EQ(Utf8(button->ToolTipText()), "Smooth");
  const float before = device->mpInterpolate->Value();
  EXPECT_FALSE(Click(*button).empty());
  EXPECT_NE(device->mpInterpolate->Value(), before);
  Screenshot("lofi");
}

// Changing the filter type replaces the filter groups with new views. The test makes sure that
// they land in the same slots, keep the parameter values and carry current labels.
TEST_F(CompatibilityEffectEditorsTest, ChorusAndFlangerRebuildTheirFilterGroups) {
  auto* chorus = Add<TChorusDevice>();
  auto* flanger = Add<TFlangerDevice>();
  const TPtr<TChorusDeviceView> chorusView = Show<TChorusDeviceView>(chorus);
  const TPtr<TFlangerDeviceView> flangerView = Show<TFlangerDeviceView>(flanger);
  flangerView->SetPosition(10, 140);
  struct TCase {
    // Holds either view: the flanger's view converts to the chorus view's type, so one loop serves
    // both.
    TChorusDeviceView* mpView;
    TFilterDeviceParameter* mpType;
    TFilterDeviceParameter* mpFreq;
    TFilterDeviceParameter* mpReso;
  };
  for (const TCase& c : {TCase{chorusView.Get(), chorus->mpFilterType.Get(),
                               chorus->mpFilterFreq.Get(), chorus->mpFilterResonance.Get()},
                         TCase{flangerView.Get(), flanger->mpFilterType.Get(),
                               flanger->mpFilterFreq.Get(), flanger->mpFilterResonance.Get()}}) {
    TView& side = c.mpView->SideColumn();
    const TView* rack = BodyRackOf(*c.mpView);
    ASSERT_NE(rack, nullptr);
    EXPECT_EQ(side.Position(), (TPoint{rack->Width(), 4}));
    EXPECT_EQ(c.mpView->Width(), rack->Width() + side.Width() + 4);
    const int32_t count = side.Children().Count();
    c.mpFreq->SetValue(60.0f);
    c.mpReso->SetValue(30.0f);
    // Kept as an address to compare with. The group may be gone once the type changes, so nothing
    // is read through this pointer.
    const TView* oldFreq = &c.mpView->FilterGroup(0);
    for (const float type : {12.0f, 17.0f}) {
      c.mpType->SetValue(type);
      EXPECT_NE(&c.mpView->FilterGroup(0), oldFreq);
      oldFreq = &c.mpView->FilterGroup(0);
      // An equal count shows that the old groups were removed and not merely joined by new ones.
      // The two groups must again be the last children, frequency first.
      ASSERT_EQ(side.Children().Count(), count);
      EXPECT_EQ(side.Children()[count - 2].Get(), &c.mpView->FilterGroup(0));
      EXPECT_EQ(side.Children()[count - 1].Get(), &c.mpView->FilterGroup(1));
      // Rebuilding the views must leave the parameters alone, so the 60 and 30 set above are still
      // there after each type.
      EXPECT_EQ(c.mpFreq->Value(), 60.0f);
      EXPECT_EQ(c.mpReso->Value(), 30.0f);
      // The new label names the parameter as it is now.
      const auto* label = dynamic_cast<const TFilterDeviceSliderAutoLabel*>(
          c.mpView->FilterGroup(0).Children()[0].Get());
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(Utf8(label->Text()), Utf8(c.mpFreq->DisplayName()));
    }
  }
  Screenshot("chorus-flanger");
}

TEST_F(CompatibilityEffectEditorsTest, PhaserColumnStartsBelowTheHeaderAndStagesStepByOne) {
  auto* device = Add<TPhaserDevice>();
  const TPtr<TPhaserDeviceView> view = Show<TPhaserDeviceView>(device);
  const TView* rack = BodyRackOf(*view);
  ASSERT_NE(rack, nullptr);
  EXPECT_EQ(view->SideColumn().Position(), (TPoint{rack->Width(), 22}));
  TFilterDeviceValueBox& box = view->StagesBox();
  EXPECT_EQ(box.Size(), (TSurfaceSize{64, 18}));
  Draw();
  device->mpStages->SetValue(6.0f);
  // Taken once, after the draw, and used for both clicks. The value goes from 6 to 7 to 8, so each
  // click adds exactly one stage.
  const TRect up = box.StepButtons().RightArrow().AbsoluteRect();
  for (const float expected : {7.0f, 8.0f}) {
    EXPECT_FALSE(Gesture([&] {
                   Mouse(up.mX + up.mWidth / 2, up.mY + up.mHeight / 2, kMouseLeftDown,
                         kMouseFlagLeftHeld);
                   // The release belongs to the same gesture as the press, so that the click is
                   // complete before its result is examined.
                   Mouse(up.mX + up.mWidth / 2, up.mY + up.mHeight / 2, kMouseLeftUp, 0);
                 }).empty());
    EXPECT_EQ(device->mpStages->Value(), expected);
  }
  const TRect column = view->SideColumn().AbsoluteRect();
  // The column starts 22 pixels down, so its bottom edge is checked against the view's: a taller
  // column would run out of the frame.
  EXPECT_LE(column.mY + column.mHeight, view->AbsoluteRect().mY + view->Height());
  Screenshot("phaser-older");
}

TEST_F(CompatibilityEffectEditorsTest, RingModShowsItsFiveShapes) {
  auto* device = Add<TRingModDevice>();
  const TPtr<TRingModDeviceView> view = Show<TRingModDeviceView>(device);
  const TView* rack = BodyRackOf(*view);
  ASSERT_NE(rack, nullptr);
  EXPECT_EQ(view->Header()->Width(), rack->Width() - 92);
  TFilterDeviceSwitchButtonField& buttons = view->OscillatorButtons();
  // Stops here on a wrong count, because the loop reads five buttons and five icon names side by
  // side.
  ASSERT_EQ(buttons.ButtonCount(), 5);
  // The exponent's curve in the middle.
  const char* const icons[] = {"Icons/LFO_Sin.bmp", "Icons/LFO_Tri.bmp", "Icons/LFO_Exp.bmp",
                               "Icons/LFO_Saw.bmp", "Icons/LFO_Pulse.bmp"};
  for (int32_t i = 0; i < 5; ++i) {
    const TBitmap* icon = buttons.ButtonAt(i)->Bitmap();
    ASSERT_NE(icon, nullptr) << i;
    EXPECT_EQ(Utf8(icon->Path()), icons[i]);
    // The same bitmap serves both states and there is no caption, so the picture alone names the
    // shape.
    EXPECT_EQ(buttons.ButtonAt(i)->PressedBitmap(), icon) << i;
    EXPECT_TRUE(buttons.ButtonAt(i)->Caption().IsEmpty()) << i;
  }
  EXPECT_FALSE(Click(*buttons.ButtonAt(2)).empty());
  Draw();
  // Button 2 is the exponent's curve, and the text beside the icons must name the shape just
  // chosen.
  EXPECT_EQ(Utf8(view->OscillatorText().FullText()), "Exponent");
  Screenshot("ringmod-older");
}

}  // namespace

}  // namespace velmora
