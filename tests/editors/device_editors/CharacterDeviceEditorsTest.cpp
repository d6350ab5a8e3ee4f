/*
 * Drives the editors of four sound-shaping devices (lo-fi, filter distortion, distortion and
 * cabinet simulator) through simulated mouse input and compares what they show with the device's
 * own values. The first test gathers the controls into one table of name, gesture and value
 * reader, and passes it on to be checked one undo step at a time. The remaining tests look at one
 * or two editors each and pin down sizes, captions, images and menu entries. Each test adds its
 * own devices, shows their views and draws before it measures or clicks.
 */
#include "editors/device_editors/CharacterDeviceEditors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/modulation_character/CabinetSimulatorDevice.h"
#include "devices/modulation_character/Distortion2Device.h"
#include "devices/modulation_character/FilterDistortionDevice.h"
#include "devices/modulation_character/Lofi2Device.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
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

class CharacterDeviceEditorsTest : public DeviceEditorFixture {};

// Turns a string list into UTF-8 strings, so that a whole menu can be compared in one EXPECT_EQ
// and a failure prints readable names. An empty list gives an empty vector.
std::vector<std::string> Texts(const TStringList& list) {
  std::vector<std::string> texts;
  for (const TString& text : list) texts.push_back(Utf8(text));
  return texts;
}

// Shows all four editors together and first compares their sliders with the parameters by pointer,
// which fixes the order as well as the set. It then builds the table of cases. A new control on
// one of these editors needs a case here to have its undo step checked.
TEST_F(CharacterDeviceEditorsTest, EachControlIsOneUndoStepOnItsValue) {
  auto* lofi = Add<TLofi2Device>();
  auto* scream = Add<TFilterDistortionDevice>();
  auto* distortion = Add<TDistortion2Device>();
  auto* cabinet = Add<TCabinetSimulatorDevice>();
  const TPtr<TLofi2DeviceView> l = Show<TLofi2DeviceView>(lofi);
  const TPtr<TFilterDistortionDeviceView> s = Show<TFilterDistortionDeviceView>(scream);
  const TPtr<TDistortion2DeviceView> d = Show<TDistortion2DeviceView>(distortion);
  const TPtr<TCabinetSimulatorDeviceView> c = Show<TCabinetSimulatorDeviceView>(cabinet);
  // The other three views move away from the place where the lo-fi view stays. The gestures use
  // window positions, so an editor lying over another would take its clicks.
  s->SetPosition(10, 140);
  d->SetPosition(380, 140);
  c->SetPosition(380, 10);
  EXPECT_EQ(SliderParameters(*BodyRackOf(*l)),
            (std::vector<TFilterDeviceParameter*>{lofi->mpBits.Get(), lofi->mpRate.Get(),
                                                  lofi->mpNoise.Get(), lofi->mpWetOut.Get(),
                                                  lofi->mpDryOut.Get()}));
  EXPECT_EQ(
      SliderParameters(*BodyRackOf(*s)),
      (std::vector<TFilterDeviceParameter*>{scream->mpDrive.Get(), scream->mpCutoff.Get(),
                                            scream->mpResonance.Get(), scream->mpInertia.Get()}));
  EXPECT_EQ(SliderParameters(*BodyRackOf(*d)),
            (std::vector<TFilterDeviceParameter*>{
                distortion->mpDrive.Get(), distortion->mpTone.Get(), distortion->mpWetOut.Get(),
                distortion->mpDryOut.Get()}));
  EXPECT_EQ(SliderParameters(*BodyRackOf(*c)),
            (std::vector<TFilterDeviceParameter*>{cabinet->mpDistortion.Get(), cabinet->mpWet.Get(),
                                                  cabinet->mpDry.Get()}));
  Draw();
  Screenshot("character-views");

  // Picks a menu entry directly through SelectIndex instead of clicking in an open menu, wrapped
  // in Gesture like the other input. The menu is held by reference, so its view must outlive the
  // case.
  auto choose = [this](TPopUpMenu& menu, int32_t index) {
    return [&menu, index, this] { return Gesture([&] { menu.SelectIndex(index); }); };
  };

  // Each entry pairs a gesture with a reader for the value it should change, so the gesture has to
  // move the value away from where it starts. The "mono" case presses button 0 for that reason: a
  // new cabinet has "Stereo", button 1, pressed.
  std::vector<TControlCase> cases = {
      {"smooth", ClickOf(l->SmoothSwitch()), ValueOf(lofi->mpInterpolate.Get())},
      {"scream 8x", ClickOf(s->OversampleSwitch()), OptionOf(scream->mOversample)},
      {"scream highpass", ClickOf(*s->TypeButtons().ButtonAt(1)),
       ValueOf(scream->mpFilterType.Get())},
      {"distortion 8x", ClickOf(d->OversampleSwitch()), OptionOf(distortion->mOversample)},
      {"distortion fold", ClickOf(*d->ModeButtons().ButtonAt(2)),
       ValueOf(distortion->mpType.Get())},
      {"cabinet", choose(c->CabinetMenu(), 5), ValueOf(cabinet->mpCabinet.Get())},
      {"routing", choose(c->RoutingMenu(), 3), ValueOf(cabinet->mpRouting.Get())},
      {"mono", ClickOf(*c->StereoButtons().ButtonAt(0)), OptionOf(cabinet->mStereo)},
  };
  for (TFilterDeviceParameter* parameter :
       {lofi->mpBits.Get(), lofi->mpRate.Get(), lofi->mpNoise.Get(), lofi->mpWetOut.Get(),
        lofi->mpDryOut.Get()}) {
    // The prefix names the device in a failure, because lo-fi and distortion both have wet and dry
    // outputs.
    cases.push_back(
        {"lofi " + Utf8(parameter->DisplayName()), DragOf(*l, parameter), ValueOf(parameter)});
  }
  for (TFilterDeviceParameter* parameter : {scream->mpDrive.Get(), scream->mpCutoff.Get(),
                                            scream->mpResonance.Get(), scream->mpInertia.Get()}) {
    cases.push_back(
        {"scream " + Utf8(parameter->DisplayName()), DragOf(*s, parameter), ValueOf(parameter)});
  }
  for (TFilterDeviceParameter* parameter :
       {distortion->mpDrive.Get(), distortion->mpTone.Get(), distortion->mpWetOut.Get(),
        distortion->mpDryOut.Get()}) {
    cases.push_back({"distortion " + Utf8(parameter->DisplayName()), DragOf(*d, parameter),
                     ValueOf(parameter)});
  }
  for (TFilterDeviceParameter* parameter :
       {cabinet->mpDistortion.Get(), cabinet->mpWet.Get(), cabinet->mpDry.Get()}) {
    cases.push_back(
        {"cabinet " + Utf8(parameter->DisplayName()), DragOf(*c, parameter), ValueOf(parameter)});
  }
  // Reads a plain observable number, where ValueOf is used for device parameters. The number is
  // held by reference, so each call gives its present value and the device must stay alive while
  // the cases run.
  auto observed = [](TValue<float>& number) { return [&number] { return number.Value(); }; };
  // The shelf's width starts at its maximum, 1.
  for (int band : {0, 2}) {
    cases.push_back({"frequency " + std::to_string(band),
                     DragCentreOf(c->FrequencyBox(band), 0, -20),
                     observed(cabinet->FrequencyObservable(band))});
    // Band 0 is a shelf already at its widest, so dragging up would change nothing and leave no
    // undo step; it goes down 20 pixels instead. Band 2 has a range up to 4 and can go up.
    cases.push_back({"width " + std::to_string(band),
                     DragCentreOf(c->BandWidthBox(band), 0, band == 0 ? 20 : -20),
                     observed(cabinet->BandWidthObservable(band))});
  }
  const std::vector<TFilterDeviceMiniSlider*> gains =
      ViewsOf<TFilterDeviceMiniSlider>(c->EqualizerColumn());
  // Stops the test here if a slider is absent, since the loop below indexes the vector up to 4.
  ASSERT_EQ(gains.size(), 5u);
  for (int band = 0; band < 5; ++band) {
    // The column must list the sliders in band order, otherwise a case would drag one band and
    // read the gain of another.
    EXPECT_EQ(gains[band]->Parameter(), cabinet->mGains[band].Get());
    cases.push_back({"band gain " + std::to_string(band), DragCentreOf(*gains[band], 20, 0),
                     ValueOf(cabinet->mGains[band].Get())});
  }
  ExpectEachOneUndoStep(cases);
}

TEST_F(CharacterDeviceEditorsTest, LofiSmoothSwitchCarriesOnePairOfImagesAndSitsRight) {
  auto* lofi = Add<TLofi2Device>();
  const TPtr<TLofi2DeviceView> view = Show<TLofi2DeviceView>(lofi);
  Draw();
  const TFilterDeviceSwitchButton& smooth = view->SmoothSwitch();
  EXPECT_EQ(smooth.Size(), (TSurfaceSize{24, 16}));
  EXPECT_EQ(Utf8(smooth.ToolTipText()), Utf8(lofi->mpInterpolate->DisplayName()));
  ASSERT_NE(smooth.OnButton().Bitmap(), nullptr);
  ASSERT_NE(smooth.OnButton().PressedBitmap(), nullptr);
  EXPECT_NE(smooth.OnButton().Bitmap(), smooth.OnButton().PressedBitmap());
  // Both buttons carry the very same pair of bitmaps, compared by pointer. The switch therefore
  // shows its state by which image of the pair is drawn, not by separate art for on and off.
  EXPECT_EQ(smooth.OnButton().Bitmap(), smooth.OffButton().Bitmap());
  EXPECT_EQ(smooth.OnButton().PressedBitmap(), smooth.OffButton().PressedBitmap());
  EXPECT_TRUE(Utf8(smooth.OnButton().Bitmap()->Path()).ends_with("Icons/LofiMat_Smooth.bmp"));
  EXPECT_TRUE(
      Utf8(smooth.OnButton().PressedBitmap()->Path()).ends_with("Icons/LofiMat_Crunch.bmp"));
  // A bitmap could carry the right path and still hold no pixels, so its width is checked too.
  EXPECT_GT(smooth.OnButton().Bitmap()->Size().mWidth, 0);
  const TView* rack = BodyRackOf(*view);
  ASSERT_NE(rack, nullptr);
  const TView& pair = view->SmoothPair();
  // Position is relative to the parent while the width is the pair's own, so their sum is the
  // right edge, which must stop 4 pixels short of the rack's.
  EXPECT_EQ(pair.Position().mX + pair.Width(), rack->Width() - 4);
  EXPECT_EQ(pair.Position().mY, 4);
  EXPECT_EQ(view->Header()->Width(), rack->Width() - 126);
  // The header's controls end before the switch.
  EXPECT_LE(view->Header()->Position().mX + view->Header()->Width(), pair.Position().mX);
  // Switches to the other look for the screenshot; no check follows.
  lofi->mpInterpolate->SetValue(1.0f);
  Draw();
  Screenshot("lofi2");
}

TEST_F(CharacterDeviceEditorsTest, OversampleSwitchesAndTheirRows) {
  auto* scream = Add<TFilterDistortionDevice>();
  auto* distortion = Add<TDistortion2Device>();
  const TPtr<TFilterDistortionDeviceView> s = Show<TFilterDistortionDeviceView>(scream);
  const TPtr<TDistortion2DeviceView> d = Show<TDistortion2DeviceView>(distortion);
  d->SetPosition(400, 10);
  Draw();
  // Both switches share one look, so the same checks run on each. The caption is "8x" in both
  // states, which leaves the pressed look to tell on from off.
  for (const TSwitchButton<bool>* oversample : {&s->OversampleSwitch(), &d->OversampleSwitch()}) {
    EXPECT_EQ(oversample->Size(), (TSurfaceSize{27, 18}));
    EXPECT_EQ(oversample->Style(), kSwitchIconRounded);
    EXPECT_EQ(Utf8(oversample->OnButton().Caption()), "8x");
    EXPECT_EQ(Utf8(oversample->OffButton().Caption()), "8x");
  }
  EXPECT_NE(Utf8(s->OversampleSwitch().ToolTipText()).find("uses more CPU"), std::string::npos);
  EXPECT_NE(Utf8(d->OversampleSwitch().ToolTipText()).find("uses a lot more CPU"),
            std::string::npos);
  // The Scream Filter's switch and buttons take 164 pixels together.
  EXPECT_EQ(s->OversampleSwitch().Width() + s->TypeButtons().Width(), 164);
  EXPECT_EQ(s->TypeButtons().AbsoluteRect().mX,
            s->OversampleSwitch().AbsoluteRect().mX + s->OversampleSwitch().Width());
  ASSERT_EQ(s->TypeButtons().ButtonCount(), 2);
  EXPECT_EQ(Utf8(s->TypeButtons().ButtonAt(0)->Caption()), "LowPass");
  EXPECT_EQ(Utf8(s->TypeButtons().ButtonAt(1)->Caption()), "HighPass");
  EXPECT_EQ(s->Header()->Width(), BodyRackOf(*s)->Width() - 92);
  // Distortion 2's row is labelled "Mode".
  EXPECT_EQ(d->ModeButtons().Size(), (TSurfaceSize{190, 18}));
  ASSERT_EQ(d->ModeButtons().ButtonCount(), 4);
  EXPECT_EQ(Utf8(d->ModeButtons().ButtonAt(3)->Caption()), "Shift");
  // The mode row has to be the rack's first child and its label the row's first child. Putting
  // another view ahead of either one breaks this lookup, not the editor.
  const TView* modeRow = BodyRackOf(*d)->Children()[0].Get();
  ASSERT_GE(modeRow->Children().Count(), 1);
  auto* label = dynamic_cast<const TTextView*>(modeRow->Children()[0].Get());
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(Utf8(label->FullText()), "Mode");
  ClickCentre(s->OversampleSwitch());
  ClickCentre(*d->ModeButtons().ButtonAt(2));
  // One click is checked on the device's value and the other on the button shown as pressed, so
  // between them they cover the way from the mouse to the device and back to the view.
  EXPECT_TRUE(scream->mOversample.Value());
  EXPECT_EQ(PressedButton(d->ModeButtons()), 2);
  Draw();
  Screenshot("scream-and-distortion2");
}

TEST_F(CharacterDeviceEditorsTest, CabinetChoosersListTheDeviceNames) {
  auto* cabinet = Add<TCabinetSimulatorDevice>();
  const TPtr<TCabinetSimulatorDeviceView> view = Show<TCabinetSimulatorDeviceView>(cabinet);
  Draw();
  std::vector<std::string> cabinets;
  // The expected names come from the device itself, so a renamed cabinet needs no change here, but
  // adding one to the menu does: the count of 18 is fixed.
  for (int i = 0; i < 18; ++i) cabinets.push_back(Utf8(TCabinetSimulatorDevice::CabinetName(i)));
  EXPECT_EQ(Texts(view->CabinetMenu().Names()), cabinets);
  EXPECT_EQ(
      Texts(view->RoutingMenu().Names()),
      (std::vector<std::string>{"Preamp > Equalizer > Cabinet", "Preamp > Cabinet > Equalizer",
                                "Equalizer > Preamp > Cabinet", "Equalizer > Cabinet > Preamp",
                                "Cabinet > Preamp > Equalizer", "Cabinet > Equalizer > Preamp"}));
  EXPECT_EQ(view->CabinetMenu().Size(), (TSurfaceSize{220, 18}));
  EXPECT_EQ(view->RoutingMenu().Size(), (TSurfaceSize{220, 18}));
  cabinet->mpCabinet->GuiValueObservable().SetValue(4.0f);
  Draw();
  EXPECT_EQ(view->CabinetMenu().SelectedIndex(), 4);
  // Stored outside the list: no entry checked, the value kept.
  cabinet->mpCabinet->GuiValueObservable().SetValue(40.0f);
  // 40 lies beyond the 18 cabinets and -3 below the first routing, so the two menus cover both
  // ends of the range.
  cabinet->mpRouting->GuiValueObservable().SetValue(-3.0f);
  Draw();
  for (TPopUpMenu* menu : {&view->CabinetMenu(), &view->RoutingMenu()}) {
    const int32_t selected = menu->SelectedIndex();
    // Either form of "nothing selected" passes: a negative index, or one at or past the entry
    // count.
    EXPECT_TRUE(selected < 0 || selected >= menu->EntryCount()) << selected;
  }
  // Drawing must not write back to the device. A menu that clamped its index and stored it would
  // turn 40 into 17, the last cabinet, and -3 into 0.
  EXPECT_EQ(cabinet->mpCabinet->GuiValueObservable().Value(), 40.0f);
  EXPECT_EQ(cabinet->mpRouting->GuiValueObservable().Value(), -3.0f);
}

TEST_F(CharacterDeviceEditorsTest, CabinetBandRowsAndStereoButtons) {
  auto* cabinet = Add<TCabinetSimulatorDevice>();
  const TPtr<TCabinetSimulatorDeviceView> view = Show<TCabinetSimulatorDeviceView>(cabinet);
  Draw();
  for (int band = 0; band < 5; ++band) {
    SCOPED_TRACE(band);
    const TValueBox<float>& frequency = view->FrequencyBox(band);
    ASSERT_NE(frequency.Converter().Get(), nullptr);
    EXPECT_EQ(frequency.Converter()->DisplayRange(), (TRange<float>{20.0f, 20000.0f}));
    EXPECT_EQ(Utf8(frequency.Converter()->Unit()), "Hz");
    EXPECT_EQ(Utf8(frequency.Converter()->DisplayFormat()), "%.f");
    // The small step is a fifteenth of 20000, about 1333 Hz, and the large one is half of 20000.
    EXPECT_FLOAT_EQ(frequency.Converter()->SmallStep(), 20000.0f / 15.0f);
    EXPECT_FLOAT_EQ(frequency.Converter()->LargeStep(), 10000.0f);
    EXPECT_EQ(frequency.Size(), (TSurfaceSize{56, 18}));
    const TValueBox<float>& width = view->BandWidthBox(band);
    // The outer bands, 0 and 4, are shelves and stop at a width of 1, while bands 1 to 3 reach 4.
    // The lower bound stays just above zero and reads "0.00" in the two-decimal format.
    const float widest = band == 0 || band == 4 ? 1.0f : 4.0f;
    EXPECT_EQ(width.Converter()->DisplayRange(), (TRange<float>{0.0001f, widest}));
    EXPECT_EQ(Utf8(width.Converter()->DisplayFormat()), "%.2f");
    EXPECT_EQ(width.Size(), (TSurfaceSize{34, 18}));
  }
  // The sliders are 172 long.
  for (const TPtr<TView>& child : BodyRackOf(*view)->Children()) {
    // The rack also holds views that are not sliders; the cast gives null for those and they are
    // passed over.
    if (auto* slider = dynamic_cast<TFilterDeviceSlider*>(child.Get())) {
      EXPECT_EQ(slider->SliderLength(), 172);
    }
  }
  // "Mono"/"Stereo" ends flush with the EQ column, 4 short of the edge.
  const TView& equalizer = view->EqualizerColumn();
  const TSwitchButtonField<bool>& stereo = view->StereoButtons();
  EXPECT_EQ(stereo.Size(), (TSurfaceSize{100, 18}));
  EXPECT_EQ(Utf8(stereo.ButtonAt(0)->Caption()), "Mono");
  EXPECT_EQ(Utf8(stereo.ButtonAt(1)->Caption()), "Stereo");
  // The two edge checks belong together: the buttons line up with the equalizer column, and that
  // shared edge lies 4 pixels inside the view.
  EXPECT_EQ(stereo.Position().mX + stereo.Width(), equalizer.Position().mX + equalizer.Width());
  EXPECT_EQ(stereo.Position().mX + stereo.Width(), view->Width() - 4);
  EXPECT_EQ(PressedButton(stereo), 1);
  Screenshot("cabinet-simulator");
}

}  // namespace

}  // namespace velmora
