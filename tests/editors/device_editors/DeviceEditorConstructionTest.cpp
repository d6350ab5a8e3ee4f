#include "editors/device_editors/DeviceEditorConstruction.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "devices/compatibility/ChorusDevice.h"
#include "devices/compatibility/DistortionDevice.h"
#include "devices/compatibility/Filter1Device.h"
#include "devices/compatibility/Filter2Device.h"
#include "devices/compatibility/Filter3Device.h"
#include "devices/compatibility/FlangerDevice.h"
#include "devices/compatibility/FormulaMetaDevice.h"
#include "devices/compatibility/LofiDevice.h"
#include "devices/compatibility/MidiCCDevice.h"
#include "devices/compatibility/PhaserDevice.h"
#include "devices/compatibility/Reverb2Device.h"
#include "devices/compatibility/RingModDevice.h"
#include "devices/compatibility/StutterDevice.h"
#include "devices/modulation_character/CabinetSimulatorDevice.h"
#include "devices/modulation_character/Chorus2Device.h"
#include "devices/modulation_character/DcOffsetDevice.h"
#include "devices/modulation_character/Distortion2Device.h"
#include "devices/modulation_character/ExciterDevice.h"
#include "devices/modulation_character/FilterDistortionDevice.h"
#include "devices/modulation_character/Flanger2Device.h"
#include "devices/modulation_character/GainerDevice.h"
#include "devices/modulation_character/Lofi2Device.h"
#include "devices/modulation_character/Phaser2Device.h"
#include "devices/modulation_character/RepeaterDevice.h"
#include "devices/modulation_character/RingMod2Device.h"
#include "devices/modulation_character/StereoExpanderDevice.h"
#include "devices/registry/NativeDevices.h"
#include "devices/registry/meta/HydraDevice.h"
#include "devices/registry/meta/InstrumentAutomationDevice.h"
#include "devices/registry/meta/InstrumentMacroDevice.h"
#include "devices/registry/meta/MetaMixerDevice.h"
#include "devices/registry/meta/MidiControlDevice.h"
#include "devices/registry/meta/NoteTrackerDevices.h"
#include "devices/registry/meta/SignalFollowerDevice.h"
#include "devices/registry/meta/XYPadDevice.h"
#include "devices/registry/meta/LfoDevice.h"
#include "devices/time_dynamics/AnalogFilterDevice.h"
#include "devices/time_dynamics/BusCompressorDevice.h"
#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/DelayDevice.h"
#include "devices/time_dynamics/DigitalFilterDevice.h"
#include "devices/time_dynamics/Gate2Device.h"
#include "devices/time_dynamics/MaximizerDevice.h"
#include "devices/time_dynamics/MixerEqDevice.h"
#include "devices/time_dynamics/MultiBandEqDevice.h"
#include "devices/time_dynamics/MultitapDevice.h"
#include "devices/time_dynamics/ReverbDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/device_editors/DeviceEditorsModule.h"
#include "devices/registry/meta/KovvelDevice.h"
#include "devices/registry/routing/CrossoverDevice.h"
#include "devices/registry/routing/LineInDevice.h"
#include "devices/registry/routing/RewireInDevice.h"
#include "devices/registry/routing/SendDevice.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "foundation/text/Exceptions.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/DeviceViewClassesTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::BodyRackOf;
using DeviceEditorTest::DeviceEditorFixture;
using DeviceViewTest::TKindsTestDevice;
using VelmoraTest::Utf8;

constexpr int kSwitch = TFilterDeviceParameter::kSwitch;
constexpr int kStepped = TFilterDeviceParameter::kStepped;
constexpr int kContinuous = TFilterDeviceParameter::kContinuousParameter;

class DeviceEditorConstructionTest : public DeviceEditorFixture {};

TEST_F(DeviceEditorConstructionTest, EveryCreatorBuildsItsEditorForAFreshDeviceOnly) {
  TDeviceViewClassesScope classes;
  InstallDeviceEditorViews();
  const std::map<std::string, std::function<TFilterDevice*()>> devices = {
      {"TAnalogFilterDeviceView", [&] { return Add<TAnalogFilterDevice>(); }},
      {"TDigitalFilterDeviceView", [&] { return Add<TDigitalFilterDevice>(); }},
      {"TEq5DeviceView", [&] { return Add<TEq5Device>(); }},
      {"TEq10DeviceView", [&] { return Add<TEq10Device>(); }},
      {"TMixerEqDeviceView", [&] { return Add<TMixerEqDevice>(); }},
      {"TCompressorDeviceView", [&] { return Add<TCompressorDevice>(); }},
      {"TBusCompressorDeviceView", [&] { return Add<TBusCompressorDevice>(); }},
      {"TMaximizerDeviceView", [&] { return Add<TMaximizerDevice>(); }},
      {"TChorus2DeviceView", [&] { return Add<TChorus2Device>(); }},
      {"TFlanger2DeviceView", [&] { return Add<TFlanger2Device>(); }},
      {"TPhaser2DeviceView", [&] { return Add<TPhaser2Device>(); }},
      {"TRingMod2DeviceView", [&] { return Add<TRingMod2Device>(); }},
      {"TLofi2DeviceView", [&] { return Add<TLofi2Device>(); }},
      {"TFilterDistortionDeviceView", [&] { return Add<TFilterDistortionDevice>(); }},
      {"TDistortion2DeviceView", [&] { return Add<TDistortion2Device>(); }},
      {"TCabinetSimulatorDeviceView", [&] { return Add<TCabinetSimulatorDevice>(); }},
      {"TExciterDeviceView", [&] { return Add<TExciterDevice>(); }},
      {"TGainerDeviceView", [&] { return Add<TGainerDevice>(); }},
      {"TDcOffsetDeviceView", [&] { return Add<TDcOffsetDevice>(); }},
      {"TStereoExpanderDeviceView", [&] { return Add<TStereoExpanderDevice>(); }},
      {"TRepeaterDeviceView", [&] { return Add<TRepeaterDevice>(); }},
      {"TGate2DeviceView", [&] { return Add<TGate2Device>(); }},
      {"TDelayDeviceView", [&] { return Add<TDelayDevice>(); }},
      {"TMultitapDeviceView", [&] { return Add<TMultitapDevice>(); }},
      {"TReverbDeviceView", [&] { return Add<TReverbDevice>(); }},
      {"TConvolverDeviceView", [&] { return Add<TConvolverDevice>(); }},
      {"TFilter1DeviceView", [&] { return Add<TFilter1Device>(); }},
      {"TFilter2DeviceView", [&] { return Add<TFilter2Device>(); }},
      {"TFilter3DeviceView", [&] { return Add<TFilter3Device>(); }},
      {"TReverb2DeviceView", [&] { return Add<TReverb2Device>(); }},
      {"TStutterDeviceView", [&] { return Add<TStutterDevice>(); }},
      {"TDistortionDeviceView", [&] { return Add<TDistortionDevice>(); }},
      {"TLofiDeviceView", [&] { return Add<TLofiDevice>(); }},
      {"TChorusDeviceView", [&] { return Add<TChorusDevice>(); }},
      {"TFlangerDeviceView", [&] { return Add<TFlangerDevice>(); }},
      {"TPhaserDeviceView", [&] { return Add<TPhaserDevice>(); }},
      {"TRingModDeviceView", [&] { return Add<TRingModDevice>(); }},
      {"TFormulaMetaDeviceView", [&] { return Add<TFormulaMetaDevice>(); }},
      {"TMidiCCDeviceView", [&] { return Add<TMidiCCDevice>(); }},
      // routing
      {"TLineInDeviceView", [&] { return Add<TLineInDevice>(); }},
      {"TRewireInDeviceView", [&] { return Add<TRewireInDevice>(); }},
      {"TSendDeviceView", [&] { return Add<TSendDevice>(); }},
      {"TCrossoverDeviceView", [&] { return Add<TCrossoverDevice>(); }},
      {"TKovvelDeviceView", [&] { return Add<TKovvelDevice>(); }},
      // the meta devices
      {"THydraDeviceView", [&] { return Add<THydraDevice>(); }},
      {"TMetaMixerDeviceView", [&] { return Add<TMetaMixerDevice>(); }},
      {"TXYPadDeviceView", [&] { return Add<TXYPadDevice>(); }},
      {"TKeyTrackingDeviceView", [&] { return Add<TKeyTrackingDevice>(); }},
      {"TVelocityDeviceView", [&] { return Add<TVelocityDevice>(); }},
      {"TSignalFollowerDeviceView", [&] { return Add<TSignalFollowerDevice>(); }},
      {"TInstrumentMacroDeviceView", [&] { return Add<TInstrumentMacroDevice>(); }},
      {"TInstrumentAutomationDeviceView", [&] { return Add<TInstrumentAutomationDevice>(); }},
      {"TMidiControlDeviceView", [&] { return Add<TMidiControlDevice>(); }},
      {"TLfoDeviceView", [&] { return Add<TLfoDevice>(); }},
  };
  ASSERT_EQ(DeviceEditorViewClasses().size(), devices.size());
  TTestDevice* other = Add<TTestDevice>();
  for (const TDeviceEditorViewClass& row : DeviceEditorViewClasses()) {
    const std::string name = Utf8(TString(row.mpViewClass));
    SCOPED_TRACE(name);
    // The registry names this class for a device.
    bool listed = false;
    for (const TNativeDeviceRow& device : NativeDeviceRows()) {
      listed = listed || TString(device.mViewClass) == TString(row.mpViewClass);
    }
    EXPECT_TRUE(listed);
    const TFilterDeviceViewFactory::TCreator* creator =
        DeviceViewClassTable()->CreatorOf(TString(row.mpViewClass));
    ASSERT_NE(creator, nullptr);
    ASSERT_EQ(devices.count(name), 1u);
    TPtr<TFilterDeviceView> view((*creator)(devices.at(name)()));
    ASSERT_NE(view.Get(), nullptr);
    view->SetPosition(10, 10);
    mpFrame->AddChild(view);
    Draw();
    EXPECT_EQ(view->Height(), 124);
    EXPECT_EQ(view->Header()->Position(), (TPoint{82, 4}));
    EXPECT_EQ(view->Header()->Height(), 18);
    EXPECT_LE(view->Header()->Position().mX + view->Header()->Width(), view->Width() - 4);
    // The multitap stands a column per tap at (4, 26) instead, the Kovvel
    // its macro panel.
    if (name != "TMultitapDeviceView" && name != "TKovvelDeviceView") {
      ASSERT_NE(BodyRackOf(*view), nullptr);
    }
    EXPECT_EQ(view->BodyView()->Width(), view->Width());
    mpFrame->RemoveChild(view.Get());
    // A device of another kind gets no half-built view: the factory then
    // shows the default one.
    EXPECT_EQ(TPtr<TFilterDeviceView>((*creator)(other)).Get(), nullptr);
  }
}

int gIndicatorsLeft = 0;
TPtr<TView> IndicatorUntilNoneLeft(TFilterDeviceParameter* /*parameter*/) {
  if (--gIndicatorsLeft < 0) throw TReadableException(TString(u"No more indicators"));
  return TPtr<TView>(new TView());
}

TEST_F(DeviceEditorConstructionTest, AnEditorFailingHalfWayReleasesWhatItBuilt) {
  TDeviceViewClassesScope classes;
  InstallDeviceEditorViews();
  TDigitalFilterDevice* device = Add<TDigitalFilterDevice>();
  const TFilterDeviceViewFactory::TCreator& creator =
      *DeviceViewClassTable()->CreatorOf(TString(u"TDigitalFilterDeviceView"));
  TObservable& cutoffName = device->mpCutoff->DisplayNameObservable();
  const bool watched = cutoffName.HasObservers();
  // The fourth indicator fails: three sliders stand built by then.
  RegisterAutomationStateViewCreator(&IndicatorUntilNoneLeft);
  gIndicatorsLeft = 3;
  EXPECT_THROW(TPtr<TFilterDeviceView>(creator(device)), TReadableException);
  RegisterAutomationStateViewCreator(nullptr);
  EXPECT_EQ(cutoffName.HasObservers(), watched);
  // The device is unharmed: a new editor shows it.
  const TPtr<TFilterDeviceView> view(creator(device));
  ASSERT_NE(view.Get(), nullptr);
  EXPECT_TRUE(cutoffName.HasObservers());
}

TEST_F(DeviceEditorConstructionTest, BodyRacksWrapAtTheirLengthAndHidingReflows) {
  struct TCase {
    const char* mName;
    std::function<TPtr<TColumnRack>()> mRack;
    int32_t mColumnsOfTwo46;
  };
  for (const TCase& c : {TCase{"standard", &NewStandardBodyRack, 1},
                         TCase{"short", &NewShortBodyRack, 2},
                         TCase{"fixed", &NewFixedBodyRack, 1}}) {
    SCOPED_TRACE(c.mName);
    const TPtr<TColumnRack> rack = c.mRack();
    for (int i = 0; i < 2; ++i) {
      TPtr<TView> block(new TView());
      block->SetSize(50, 46);
      rack->AddChild(block);
    }
    // margins 4/4/0/0, spacing 4 between columns
    EXPECT_EQ(rack->Width(), c.mColumnsOfTwo46 == 1 ? 58 : 112);
    EXPECT_EQ(rack->Children()[1]->Position().mX, c.mColumnsOfTwo46 == 1 ? 4 : 58);
  }
  // Six sliders: five in the first column, the sixth in a second one;
  // hiding the first brings it back.
  TKindsTestDevice* device = mScene.Add(TPtr<TKindsTestDevice>(new TKindsTestDevice(
      {kContinuous, kContinuous, kContinuous, kContinuous, kContinuous, kContinuous})));
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  for (const TPtr<TFilterDeviceParameter>& parameter : device->mParameters) {
    rack->AddChild(TPtr<TView>(new TFilterDeviceSlider(parameter.Get(), 0)));
  }
  const int32_t slider = rack->Children()[0]->Width();
  EXPECT_EQ(rack->Width(), 4 + slider + 4 + slider + 4);
  EXPECT_EQ(rack->Children()[5]->Position(), (TPoint{4 + slider + 4, 0}));
  rack->Children()[0]->SetVisible(false);
  EXPECT_EQ(rack->Width(), 4 + slider + 4);
  EXPECT_EQ(rack->Children()[5]->Position(), (TPoint{4, 72}));
}

TEST_F(DeviceEditorConstructionTest, CompositeItemsKeepTheirLayoutWithoutIndicators) {
  TKindsTestDevice* device = mScene.Add(
      TPtr<TKindsTestDevice>(new TKindsTestDevice({kSwitch, kContinuous, kContinuous})));
  TFilterDeviceParameter* toggle = device->mParameters[0].Get();
  // No indicator creator is registered: empty views keep the places.
  const TPtr<TViewPair> labelled = NewLabelledSwitch(toggle);
  EXPECT_EQ(labelled->Size(), (TSurfaceSize{60 + 18 + 14, 18}));
  const TPtr<TColumnRack> indicator = NewIndicatorRack(toggle);
  EXPECT_EQ(indicator->Size(), (TSurfaceSize{14, 18}));
  EXPECT_EQ(NewIndicatorRack(toggle, true)->Size(), (TSurfaceSize{18, 18}));
  const TPtr<TTextView> fitted = NewLabel(TString(u"Oversampling"), -1);
  EXPECT_EQ(fitted->Width(), TTextView(TString(u"Oversampling")).Width() - 4);
  EXPECT_EQ(NewLabelledControl(TString(u"Mode"), fitted)->Size(),
            (TSurfaceSize{60 + fitted->Width(), 18}));
  // A parameter neither automatable nor mappable: no indicator in its
  // slider, which keeps its width.
  TFilterDeviceParameter* plain = device->mParameters[1].Get();
  plain->SetFlags(0);
  const TPtr<TFilterDeviceSlider> without(new TFilterDeviceSlider(plain, 0));
  const TPtr<TFilterDeviceSlider> with(new TFilterDeviceSlider(device->mParameters[2].Get(), 0));
  EXPECT_EQ(without->AutomationIndicator(), nullptr);
  EXPECT_NE(with->AutomationIndicator(), nullptr);
  EXPECT_EQ(without->Size(), with->Size());
}

// ---- shared widgets

std::vector<int> gGestures;
void RecordGesture(void* /*context*/, const TParameterList& /*parameters*/, uint8_t flag) {
  gGestures.push_back(flag);
}

TEST_F(DeviceEditorConstructionTest, CaptionedFieldsCaptionOneButtonPerStep) {
  const std::vector<std::pair<std::vector<std::u16string>, bool>> lists = {
      {{u"LowPass", u"HighShelf", u"BandPass", u"BandStop", u"LowShelf", u"HighPass"}, false},
      {{u"Free", u"Sync"}, false},
      {{u"Sine", u"Triangle", u"Exponent", u"Sawtooth", u"Square"}, false},
      {{u"Off", u"Free", u"Even", u"Triplet", u"Dotted"}, false},
      {{u"Sin", u"Saw", u"Pulse", u"Random", u"Custom"}, true},
  };
  TKindsTestDevice* device = mScene.Add(TPtr<TKindsTestDevice>(new TKindsTestDevice({kStepped})));
  TFilterDeviceParameter* steps = device->mParameters[0].Get();
  SetParameterGestureHook(&RecordGesture, nullptr);
  int32_t y = 10;
  for (const auto& [list, vertical] : lists) {
    SCOPED_TRACE(list.size());
    TStringList captions;
    for (const std::u16string& caption : list) captions.Append(TString(caption.c_str()));
    const int32_t count = int32_t(list.size());
    steps->SetRange(TRange<float>{0.0f, float(count - 1)});
    steps->GuiValueObservable().SetValue(1.0f);
    const TPtr<TFilterDeviceSwitchButtonField> field(
        new TFilterDeviceSwitchButtonField(steps, captions, vertical));
    ASSERT_EQ(field->ButtonCount(), count);
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(field->ButtonAt(i)->Caption(), captions[i]);
    EXPECT_EQ(field->ButtonAt(0)->DrawKind(), vertical ? 5 : 3);
    EXPECT_EQ(field->ButtonAt(count - 1)->DrawKind(), vertical ? 6 : 4);
    EXPECT_EQ(field->ButtonAt(1)->RestState(), TSkin::kButtonLookDown);
    EXPECT_NE(field->OverlayView().Get(), nullptr);
    // A click on the last button: one step, one gesture reported as 1.
    field->SetPosition(10, y);
    mpFrame->AddChild(field);
    const TRect last = field->ButtonAt(count - 1)->AbsoluteRect();
    gGestures.clear();
    const std::string step = Gesture([&] {
      Mouse(last.mX + last.mWidth / 2, last.mY + last.mHeight / 2, kMouseLeftDown,
            kMouseFlagLeftHeld);
      Mouse(last.mX + last.mWidth / 2, last.mY + last.mHeight / 2, kMouseLeftUp, 0);
    });
    EXPECT_FALSE(step.empty());
    EXPECT_EQ(steps->Value(), float(count - 1));
    EXPECT_EQ(gGestures, (std::vector<int>{1}));
    mpFrame->RemoveChild(field.Get());
    y += 30;
  }
  SetParameterGestureHook(nullptr, nullptr);
}

TEST_F(DeviceEditorConstructionTest, LabelFirstPairTogglesOnItsTextAndDimsItWhileDisabled) {
  TObservableBaseType<bool> on(false);
  const TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(on, kSwitchIconRounded));
  button->SetSize(18, 18);
  const TPtr<TSwitchButtonViewPair<bool>> pair =
      Place(TPtr<TSwitchButtonViewPair<bool>>(
                new TSwitchButtonViewPair<bool>(TString(u"Stereo"), button, 80)),
            TRect{20, 20, 98, 18});
  EXPECT_EQ(pair->Label().Width(), 80);
  EXPECT_EQ(button->Position(), (TPoint{80, 0}));
  Mouse(30, 28, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(30, 28, kMouseLeftUp, 0);
  EXPECT_TRUE(on.Value());
  // Disabled: the text is drawn dimmer and clicks do nothing.
  auto textPixels = [&] {
    std::vector<TColor> pixels;
    if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
      for (int32_t x = 20; x < 100; ++x) {
        for (int32_t y = 20; y < 38; ++y) pixels.push_back(surface->Pixel(TPoint{x, y}));
      }
    }
    return pixels;
  };
  const std::vector<TColor> enabled = textPixels();
  pair->SetEnabled(false);
  EXPECT_EQ(pair->Label().ColorMode(), kTextColorDimmedBody);
  EXPECT_FALSE(button->IsEnabled());
  const std::vector<TColor> disabled = textPixels();
  ASSERT_FALSE(enabled.empty());
  EXPECT_NE(enabled, disabled);
  Mouse(30, 28, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(30, 28, kMouseLeftUp, 0);
  EXPECT_TRUE(on.Value());
}

TEST_F(DeviceEditorConstructionTest, OffTextCaptionsTheOffButtonOnly) {
  TObservableBaseType<bool> on(false);
  const TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(on, kSwitchSideBySide));
  const TString onCaption = button->OnButton().Caption();
  button->SetOffText(TString(u"Bypass"));
  EXPECT_EQ(button->OffButton().Caption(), TString(u"Bypass"));
  EXPECT_EQ(button->OffButton().Bitmap(), nullptr);
  EXPECT_EQ(button->OnButton().Caption(), onCaption);
}

TEST_F(DeviceEditorConstructionTest, EnumerationPopUpFollowsAndSetsItsValue) {
  TEq5Device* eq = Add<TEq5Device>();
  const TPtr<TPopUpMenu> menu = NewEnumerationPopUpMenu(eq->mVisualizationMode);
  EXPECT_EQ(menu->Names().Count(), 3);
  EXPECT_EQ(menu->Names()[0], TString(u"Graph Only"));
  EXPECT_EQ(menu->DisplayNames(), menu->Names());
  eq->mVisualizationMode.SetValue(2);
  EXPECT_EQ(menu->SelectedIndex(), 2);
  const std::string step = Gesture([&] { menu->SelectIndex(0); });
  EXPECT_FALSE(step.empty());
  EXPECT_EQ(eq->mVisualizationMode.Value(), 0);
}

}  // namespace

}  // namespace velmora
