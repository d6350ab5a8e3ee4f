/*
 * Checks the panels of the sample modulation devices through the real view factory and simulated
 * clicks. Tables pair each device with what its panel should hold; each pass shows the view, walks
 * its child views, compares them with the device and takes the view down again before the next.
 * Further tests go both ways between device and panel: clicks must write parameters, and parameter
 * changes must reach switches and meters. The last tests convert envelope times to text and back,
 * in milliseconds, beats or ticks, where the result can depend on the text shown before and on the
 * song's engine version.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/instrument/modulation/ModulationDeviceViewsTestSupport.h"
#include "editors/instrument/modulation/ModulationDeviceViewsModule.h"
#include "editors/instrument/modulation/SampleEnvelopeModulationConverters.h"
#include "editors/instrument/modulation/SampleModulationDeviceView.h"
#include "editors/instrument/modulation/SampleModulationMeterView.h"
#include "editors/instrument/modulation/SampleModulationParameterViews.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/song/GlobalSongData.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;

using ModulationViewsTest::ModulationDeviceViewsFixture;

class SampleModulationDeviceViewsTest : public ModulationDeviceViewsFixture {};

}  // namespace

// Every parameter device's panel: its own view class from the module's
// table, the operator column with "*" lit on a new device, the bipolar
// switch 4 pixels from the body's right edge, the sync switch 2 pixels
// left of it only with tempo sync (whose header is 22 narrower), no
// preset controls; the sliders, switch field and meter of its row.
TEST_F(SampleModulationDeviceViewsTest, EachPanelShowsItsControls) {
  // What one panel should show. An empty mFieldCaptions means no switch field at all, while empty
  // strings in it stand for buttons without a caption, which show an icon. mMultiplies defaults to
  // true, so a row names it only to say otherwise.
  struct TCase {
    const char* mName;
    TSampleModulationDevice* mpDevice;
    bool mSync;
    int mSliders;
    std::vector<std::string> mFieldCaptions;
    bool mMeter;
    bool mMultiplies = true;
  };
  // Only the Lfo row clears mMultiplies: it expects operator 0, "+", and the other six, AutoAmp
  // included, expect 2, "*". The initializers also add the devices, so all seven exist before the
  // first panel is shown.
  const std::vector<TCase> cases = {
      {"Operand", Add<TSampleOperandModulationDevice>(), false, 1, {}, false},
      {"VelocityTracking", Add<TSampleVelocityTrackingModulationDevice>(), false, 2,
       {"Clamp", "Scale"}, true},
      {"KeyTracking", Add<TSampleKeyTrackingModulationDevice>(), false, 2, {}, true},
      {"Ahdsr", Add<TSampleAhdsrModulationDevice>(), true, 5, {}, false},
      {"Lfo", Add<TSampleLfoModulationDevice>(), true, 4, {"", "", "", ""}, true, false},
      {"Fader", Add<TSampleFaderModulationDevice>(), true, 4, {"", "", "", "", ""}, false},
      {"AutoAmp", Add<TSampleAutoAmpModulationDevice>(TInstrumentTypes::kCutoff), true, 3, {},
       true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TFilterDeviceView* shown = ShowViewOf(c.mpDevice);
    // The cast checks that the factory built a parameter panel and not some general view; the
    // checks below need its interface.
    auto* view = dynamic_cast<TSampleParameterModulationDeviceView*>(shown);
    ASSERT_NE(view, nullptr);
    // The caption is the short device name, so the word shared by all these devices must not be in
    // it.
    EXPECT_EQ(Utf8(view->Caption()).find("Modulation"), std::string::npos);
    // The operator column: four buttons in the strip, "*" resting down.
    TSwitchButtonField<int>* op = view->OperatorField();
    ASSERT_NE(op, nullptr);
    ASSERT_EQ(op->ButtonCount(), 4);
    std::string captions;
    // Joining the captions checks their order as well as their texts. The operator's value is the
    // button's index in this order: 0 is "+" and 2 is "*".
    for (int i = 0; i < 4; ++i) captions += Utf8(op->ButtonAt(i)->Caption());
    EXPECT_EQ(captions, "+-*/");
    // The LFO and the follower add to their chain; the others multiply.
    const int expected = c.mpDevice->Operator().Value();
    EXPECT_EQ(expected, c.mMultiplies ? 2 : 0);
    for (int i = 0; i < 4; ++i) {
      // Compares every button both ways, so exactly one may rest down; a second lit button fails
      // as surely as a missing one.
      EXPECT_EQ(op->ButtonAt(i)->RestState() == TSkin::kButtonLookDown, i == expected) << i;
    }
    EXPECT_EQ(op->Size(), (TSurfaceSize{24, TFilterDeviceView::kHeight}));
    EXPECT_EQ(op->AbsoluteRect().mX, 10);
    // The body right of the strip, the switches at its top right.
    const TView& body = *view->BodyView();
    EXPECT_EQ(body.Position().mX, TSampleModulationDeviceView::kStripWidth);
    ASSERT_NE(view->BipolarSwitch(), nullptr);
    // Counted from the right edge: a margin of 4 and a switch 20 wide give 24. The sync switch
    // ends 2 further left and is 20 wide too, hence 24 + 2 + 20 = 46.
    EXPECT_EQ(view->BipolarSwitch()->Position(), (TPoint{body.Width() - 24, 4}));
    EXPECT_EQ(view->SyncSwitch() != nullptr, c.mSync);
    if (view->SyncSwitch()) {
      EXPECT_EQ(view->SyncSwitch()->Position(), (TPoint{body.Width() - 46, 4}));
    }
    // Each switch shows its icon in both states.
    for (TSwitchButton<bool>* toggle : {view->BipolarSwitch(), view->SyncSwitch()}) {
      // Devices without tempo sync have no sync switch, and the loop then checks the bipolar one
      // alone.
      if (!toggle) continue;
      TBitmap* icon = toggle->OnButton().Bitmap();
      ASSERT_NE(icon, nullptr);
      // Both states must share one bitmap object; a width above 0 further down shows that the
      // image was really loaded and not just named.
      EXPECT_EQ(toggle->OnButton().PressedBitmap(), icon);
      EXPECT_GT(icon->Size().mWidth, 0);
      EXPECT_TRUE(Utf8(icon->Path())
                      .ends_with(toggle == view->BipolarSwitch() ? "Icons/Modulation_Bipolar.bmp"
                                                                 : "Icons/Modulation_Sync.bmp"));
    }
    // The header gives up 22 pixels for the sync switch: its width of 20 plus the gap of 2, hence
    // 132 instead of 110.
    EXPECT_EQ(view->Header()->Width(), body.Width() - (c.mSync ? 132 : 110));
    EXPECT_EQ(view->Header()->Position().mX, 30 + 82);
    EXPECT_EQ(view->Header()->CompareButtonA(), nullptr);
    EXPECT_EQ(view->Header()->PreviousPresetButton(), nullptr);
    // Its own controls.
    int sliders = 0;
    // The lambda calls itself for each child, so it needs a std::function with a name to refer to.
    // Starting at the body leaves the operator strip out of the count.
    std::function<void(const TView&)> count = [&](const TView& parent) {
      for (const TPtr<TView>& child : parent.Children()) {
        if (dynamic_cast<const TFilterDeviceSlider*>(child.Get())) ++sliders;
        count(*child);
      }
    };
    count(body);
    EXPECT_EQ(sliders, c.mSliders);
    // Stays empty when the panel has no enumeration field, so the comparison after the block also
    // proves the field's absence where the row lists no captions.
    std::vector<std::string> field;
    if (TSwitchButtonField<int>* enumeration = view->EnumerationField()) {
      for (int i = 0; i < enumeration->ButtonCount(); ++i) {
        field.push_back(Utf8(enumeration->ButtonAt(i)->Caption()));
      }
      EXPECT_EQ(enumeration->Size(), (TSurfaceSize{178, 18}));
    }
    EXPECT_EQ(field, c.mFieldCaptions);
    EXPECT_EQ(view->Meter() != nullptr, c.mMeter);
    if (view->Meter()) {
      // At the body's right edge, overlapping the column's margin; empty
      // without an audio side.
      EXPECT_EQ(view->Meter()->AbsoluteRect().mX + view->Meter()->Width() + 4,
                body.AbsoluteRect().mX + body.Width());
      // No state provider has been set on the device yet, so the meter has nothing to report and
      // reads 0.
      EXPECT_EQ(view->CurrentValue(), 0.0f);
    }
    Screenshot(std::string("panel-") + c.mName);
    // Takes the panel down so that the next one is laid out and captured alone.
    mpWindowFrame->RemoveChild(view);
    mViews.clear();
  }
}

// The sliders stand for the device's parameters in their order; the LFO's
// and the fader's mode buttons show the named icons instead of names; a
// click on a mode button writes its value.
TEST_F(SampleModulationDeviceViewsTest, SlidersAndModeButtonsComeFromTheDevice) {
  auto* operand = Add<TSampleOperandModulationDevice>();
  auto* velocity = Add<TSampleVelocityTrackingModulationDevice>();
  auto* key = Add<TSampleKeyTrackingModulationDevice>();
  auto* ahdsr = Add<TSampleAhdsrModulationDevice>();
  auto* lfo = Add<TSampleLfoModulationDevice>();
  auto* fader = Add<TSampleFaderModulationDevice>();
  auto* follower = Add<TSampleAutoAmpModulationDevice>(TInstrumentTypes::kCutoff);
  // mMode reads the device's current mode as a button index; it is null for devices without a mode
  // field. An empty mIcons next to a mode means that the buttons have captions, as in the
  // VelocityTracking row.
  struct TCase {
    const char* mName;
    TSampleModulationDevice* mpDevice;
    std::vector<TFilterDeviceParameter*> mParameters;
    std::vector<std::string> mIcons;
    std::function<int()> mMode;
  };
  // The pointers are the device's own parameters in the order expected on screen. Comparing
  // addresses shows that a slider edits that very parameter and not another with an equal value.
  // The lambdas copy the device pointer, so they read the live value at each call.
  const std::vector<TCase> cases = {
      {"Operand", operand, {operand->Value()}, {}, nullptr},
      {"VelocityTracking", velocity, {velocity->Min(), velocity->Max()}, {},
       [velocity] { return int(velocity->Mode().Value()); }},
      {"KeyTracking", key, {key->Min(), key->Max()}, {}, nullptr},
      {"Ahdsr",
       ahdsr,
       {ahdsr->Attack(), ahdsr->Hold(), ahdsr->Decay(), ahdsr->Sustain(), ahdsr->Release()},
       {},
       nullptr},
      {"Lfo",
       lfo,
       {lfo->Frequency(), lfo->Amplitude(), lfo->Dephase(), lfo->Delay()},
       {"Icons/LFO_Sin.bmp", "Icons/LFO_Saw.bmp", "Icons/LFO_Pulse.bmp", "Icons/LFO_Rand.bmp"},
       [lfo] { return int(lfo->Mode().Value()); }},
      {"Fader",
       fader,
       {fader->From(), fader->To(), fader->Duration(), fader->Delay()},
       {"Icons/Vel_LogFast.bmp", "Icons/Vel_LogSlow.bmp", "Icons/Vel_Linear.bmp",
        "Icons/Vel_ExpSlow.bmp", "Icons/Vel_ExpFast.bmp"},
       [fader] { return int(fader->Scaling().Value()); }},
      {"AutoAmp", follower, {follower->Attack(), follower->Release(), follower->Amount()}, {},
       nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    auto* view = dynamic_cast<TSampleParameterModulationDeviceView*>(ShowViewOf(c.mpDevice));
    ASSERT_NE(view, nullptr);
    std::vector<TFilterDeviceParameter*> parameters;
    // Walks the children in order, depth first, so the list follows the order in which the sliders
    // were placed in the panel.
    std::function<void(const TView&)> collect = [&](const TView& parent) {
      for (const TPtr<TView>& child : parent.Children()) {
        if (auto* slider = dynamic_cast<const TFilterDeviceSlider*>(child.Get())) {
          parameters.push_back(slider->Parameter());
        }
        collect(*child);
      }
    };
    collect(*view->BodyView());
    EXPECT_EQ(parameters, c.mParameters);
    TSwitchButtonField<int>* field = view->EnumerationField();
    // The mode function doubles as the expectation: a row with one must have a field, a row
    // without one must not. Past this check a null field means that the row is done.
    ASSERT_EQ(field != nullptr, bool(c.mMode));
    if (!field) {
      // The early continue would skip the clean-up at the loop's end, so the view is removed here
      // as well.
      mpWindowFrame->RemoveChild(view);
      mViews.clear();
      continue;
    }
    if (!c.mIcons.empty()) {
      // Has to be an ASSERT: the loop below uses the button's index to read mIcons, and a surplus
      // button would read past the list.
      ASSERT_EQ(field->ButtonCount(), int(c.mIcons.size()));
      for (int i = 0; i < field->ButtonCount(); ++i) {
        TButton& button = *field->ButtonAt(i);
        EXPECT_TRUE(button.Caption().IsEmpty()) << i;
        ASSERT_NE(button.Bitmap(), nullptr) << i;
        EXPECT_EQ(button.PressedBitmap(), button.Bitmap()) << i;
        const std::string path = Utf8(button.Bitmap()->Path());
        // Only the end of the path is compared, because the folder before "Icons" depends on where
        // the resources are installed.
        EXPECT_TRUE(path.ends_with(c.mIcons[size_t(i)])) << path;
        EXPECT_GT(button.Bitmap()->Size().mWidth, 0) << path;
      }
    }
    // Every button writes its value; the first last, away from a default
    // of 0.
    for (int i = field->ButtonCount() - 1; i >= 0; --i) {
      Click(CentreOf(*field->ButtonAt(i)));
      // The button's index is the value written, so this would also catch buttons wired in the
      // wrong order. The pressed look is read from the field after the click and shows that the
      // panel followed the device.
      EXPECT_EQ(c.mMode(), i);
      EXPECT_EQ(field->ButtonAt(i)->RestState(), TSkin::kButtonLookDown) << i;
    }
    mpWindowFrame->RemoveChild(view);
    mViews.clear();
  }
}

// No panel offers preset compare or preset stepping buttons, the envelope,
// stepper and combined devices' neither; the sync switch only on devices
// that keep time (the envelope's, not the stepper's).
TEST_F(SampleModulationDeviceViewsTest, NoPanelHasPresetButtons) {
  std::vector<TSampleModulationDevice*> shown = {
      Add<TSampleOperandModulationDevice>(),
      Add<TSampleVelocityTrackingModulationDevice>(),
      Add<TSampleKeyTrackingModulationDevice>(),
      Add<TSampleAhdsrModulationDevice>(),
      Add<TSampleLfoModulationDevice>(),
      Add<TSampleFaderModulationDevice>(),
      Add<TSampleAutoAmpModulationDevice>(TInstrumentTypes::kCutoff),
      Add<TSampleEnvelopeModulationDevice>(),
      Add<TSampleStepperModulationDevice>()};
  // The combined device cannot join current ones: a set of its own.
  Samples().InsertModulationSet(1);
  // The TPtr keeps the combined device alive for the whole test; the vector holds only a plain
  // pointer to it.
  const TPtr<TSampleCompatibilityModulationDevice> combined(
      new TSampleCompatibilityModulationDevice());
  Samples().ModulationSet(1)->InsertDeviceForTarget(combined.Get(), TInstrumentTypes::kVolume);
  shown.push_back(combined.Get());
  for (TSampleModulationDevice* device : shown) {
    SCOPED_TRACE(Utf8(device->ClassName()));
    TFilterDeviceView* view = ShowViewOf(device);
    ASSERT_NE(view, nullptr);
    // The sync switch only where the device keeps time; none on the
    // combined device, which has neither switch.
    auto* panel = dynamic_cast<TSampleModulationDeviceView*>(view);
    ASSERT_NE(panel, nullptr);
    const bool old = device == combined.Get();
    EXPECT_EQ(panel->BipolarSwitch() != nullptr, !old);
    // The expectation comes from the device's own CanTempoSync, and the second loop below pins
    // that answer to a fixed list. Together they tie the switch to the right devices, so a wrong
    // answer from the device cannot pass unnoticed.
    EXPECT_EQ(panel->SyncSwitch() != nullptr, !old && device->CanTempoSync());
    ASSERT_NE(view->Header(), nullptr);
    EXPECT_EQ(view->Header()->CompareButtonA(), nullptr);
    EXPECT_EQ(view->Header()->CompareButtonB(), nullptr);
    EXPECT_EQ(view->Header()->PreviousPresetButton(), nullptr);
    EXPECT_EQ(view->Header()->NextPresetButton(), nullptr);
    mpWindowFrame->RemoveChild(view);
    mViews.clear();
  }
  const std::vector<std::string> timed = {"TSampleAhdsrModulationDevice",
                                          "TSampleLfoModulationDevice",
                                          "TSampleFaderModulationDevice",
                                          "TSampleAutoAmpModulationDevice",
                                          "TSampleEnvelopeModulationDevice"};
  // Runs over all ten devices, so the ones not listed, the stepper and the combined device among
  // them, must answer false.
  for (TSampleModulationDevice* device : shown) {
    const std::string name = Utf8(device->ClassName());
    EXPECT_EQ(device->CanTempoSync(),
              std::find(timed.begin(), timed.end(), name) != timed.end())
        << name;
  }
  EXPECT_TRUE(Set().MixerDevice()->CanTempoSync());
}

// Clicks write the device: an operator button sets the operator, the
// bipolar switch the polarity, and the sync switch of a device in beats
// turns it to milliseconds (converting its times) and lights.
TEST_F(SampleModulationDeviceViewsTest, SwitchesWriteTheDevice) {
  // Away from 120 BPM, where 16 beats are the 8000 ms of the delay's range.
  mpSong->GlobalSongData()->BeatsPerMin().SetValue(100.0f);
  auto* lfo = Add<TSampleLfoModulationDevice>();
  lfo->SetTempoSynced(true);
  // The delay follows a cube: 0.5^3 * 16 = 2 beats. At 120 BPM that would be 1000 ms of 8000,
  // again 0.125 and again 0.5, and a missing conversion would go unseen. At 100 BPM the position
  // has to move.
  lfo->Delay()->SetValue(0.5f);
  const bool bipolar = lfo->Bipolar().Value();
  auto* view = dynamic_cast<TSampleLfoModulationDeviceView*>(ShowViewOf(lfo));
  ASSERT_NE(view, nullptr);
  // The switch shows the opposite of the device's flag: it is off in beats and on in milliseconds.
  EXPECT_FALSE(view->SyncSwitch()->IsOn());
  Click(CentreOf(*view->OperatorField()->ButtonAt(0)));
  EXPECT_EQ(lfo->Operator().Value(), 0);
  EXPECT_EQ(view->OperatorField()->ButtonAt(0)->RestState(), TSkin::kButtonLookDown);
  Click(CentreOf(*view->BipolarSwitch()));
  // Compared with the polarity read at the start, so the check holds whichever way a new LFO is
  // set.
  EXPECT_EQ(lfo->Bipolar().Value(), !bipolar);
  Click(CentreOf(*view->SyncSwitch()));
  EXPECT_FALSE(lfo->TempoSynced().Value());
  EXPECT_TRUE(view->SyncSwitch()->IsOn());
  // Two beats at 100 BPM are 1200 ms: (1200 / 8000)^(1/3) of the range.
  EXPECT_NEAR(lfo->Delay()->Value(), 0.5313f, 1e-3f);
  // A change from elsewhere shows at the next paint pass.
  lfo->SetTempoSynced(true);
  Draw();
  EXPECT_FALSE(view->SyncSwitch()->IsOn());
  // The velocity tracking mode: "Scale" writes 1.
  auto* velocity = Add<TSampleVelocityTrackingModulationDevice>();
  auto* tracking =
      dynamic_cast<TSampleVelocityTrackingModulationDeviceView*>(ShowViewOf(velocity));
  ASSERT_NE(tracking, nullptr);
  // The LFO's panel is still in the window. The second panel is moved below it so that the click
  // lands on its own button, and drawing again settles the layout before the centre is taken.
  tracking->SetPosition(10, 200);
  Draw();
  Click(CentreOf(*tracking->EnumerationField()->ButtonAt(1)));
  EXPECT_EQ(velocity->Mode().Value(), 1);
  EXPECT_EQ(Utf8(tracking->EnumerationField()->ButtonAt(0)->ToolTipText()),
            Utf8(TString(TSampleVelocityTrackingModulationDeviceView::kModeToolTip)));
}

// The meters of the LFO and the trackers turn centred with the bipolar
// switch at once; the follower's stays bottom-up.
TEST_F(SampleModulationDeviceViewsTest, MetersFollowThePolarityExceptTheFollowers) {
  auto* lfo = Add<TSampleLfoModulationDevice>();
  auto* follower = Add<TSampleAutoAmpModulationDevice>(TInstrumentTypes::kCutoff);
  auto* lfoView = dynamic_cast<TSampleLfoModulationDeviceView*>(ShowViewOf(lfo));
  auto* followerView = dynamic_cast<TSampleAutoAmpModulationDeviceView*>(ShowViewOf(follower));
  ASSERT_NE(lfoView, nullptr);
  ASSERT_NE(followerView, nullptr);
  // Bipolar by default on the Volume target.
  EXPECT_EQ(lfoView->Meter()->Mode(), kModulationMeterCentred);
  // No Draw() follows these changes: the meter has to take its mode as the parameter changes,
  // unlike the sync switch, which may wait for the next paint.
  lfo->Bipolar().SetValue(false);
  EXPECT_EQ(lfoView->Meter()->Mode(), kModulationMeterBottomUp);
  lfo->Bipolar().SetValue(true);
  EXPECT_EQ(lfoView->Meter()->Mode(), kModulationMeterCentred);
  // The polarity is set both ways, so the follower's fixed mode cannot be the chance result of its
  // starting value.
  follower->Bipolar().SetValue(true);
  EXPECT_EQ(followerView->Meter()->Mode(), kModulationMeterBottomUp);
  follower->Bipolar().SetValue(false);
  EXPECT_EQ(followerView->Meter()->Mode(), kModulationMeterBottomUp);
  // The trackers' meters follow as the LFO's.
  auto* velocity = Add<TSampleVelocityTrackingModulationDevice>();
  auto* key = Add<TSampleKeyTrackingModulationDevice>();
  for (TSampleModulationDevice* device :
       std::initializer_list<TSampleModulationDevice*>{velocity, key}) {
    auto* view = dynamic_cast<TSampleParameterModulationDeviceView*>(ShowViewOf(device));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->Meter(), nullptr);
    // Starts and ends with true, so both directions of the change are seen whatever polarity the
    // device starts with.
    for (const bool bipolar : {true, false, true}) {
      device->Bipolar().SetValue(bipolar);
      EXPECT_EQ(view->Meter()->Mode(),
                bipolar ? kModulationMeterCentred : kModulationMeterBottomUp);
    }
  }
  // A reported value reaches the meter's getter.
  TSampleModulationStateProvider provider;
  provider.mpFunction = [](const uintptr_t*) { return 0.25f; };
  lfo->SetStateProvider(provider);
  EXPECT_EQ(lfoView->CurrentValue(), 0.25f);
}

// The mixer's placeholder: no header, the text, the panel's switches.
TEST_F(SampleModulationDeviceViewsTest, TheMixerViewOnlySaysItShouldNotBeSeen) {
  // The view comes from the same factory as the others, for the mixer device that belongs to the
  // set and needs no adding.
  auto* view = dynamic_cast<TSampleMixerModulationDeviceView*>(ShowViewOf(Set().MixerDevice()));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Header(), nullptr);
  EXPECT_EQ(view->OperatorField(), nullptr);
  bool found = false;
  // Searches the whole body, as the text's depth in it does not matter. The result is or-ed in, so
  // a later text view cannot clear a match.
  std::function<void(const TView&)> find = [&](const TView& parent) {
    for (const TPtr<TView>& child : parent.Children()) {
      if (auto* text = dynamic_cast<const TTextView*>(child.Get())) {
        found = found || Utf8(text->FullText()) == "Oops. Should not see me.";
      }
      find(*child);
    }
  };
  find(*view->BodyView());
  EXPECT_TRUE(found);
  EXPECT_NE(view->BipolarSwitch(), nullptr);
  EXPECT_NE(view->SyncSwitch(), nullptr);
  Screenshot("mixer");
}

// The module's exit takes its classes out of the table again.
TEST_F(SampleModulationDeviceViewsTest, TheModuleGivesAndTakesItsClasses) {
  // First shows that the classes are registered, since otherwise the null checks after the exit
  // would pass without proving anything.
  for (const TDeviceEditorViewClass& viewClass : ModulationDeviceViewClasses()) {
    EXPECT_NE(mTable.CreatorOf(TString(viewClass.mpViewClass)), nullptr);
  }
  ModulationDeviceViewsModuleExit();
  for (const TDeviceEditorViewClass& viewClass : ModulationDeviceViewClasses()) {
    EXPECT_EQ(mTable.CreatorOf(TString(viewClass.mpViewClass)), nullptr);
  }
  // Registers the classes again, so that what follows this test finds the table as it was. The
  // checks above are EXPECTs, so this line is reached even when one of them fails.
  ModulationDeviceViewsModuleInit();
}

// ---- the envelope's time converters

TEST(SampleEnvelopeModulationConvertersTest, MillisecondsShowAndReadInTheirUnits) {
  const TRange<float> range{256.0f, 16384.0f};
  // One converter serves the whole test, because it remembers something between calls: the unit of
  // the last text it showed.
  TSampleEnvelopeModulationDeviceMsConverter converter(range);
  // The unit changes at 1000: 999 still reads in ms and 1000 reads "1.000 s". Ten seconds and more
  // drop a decimal: 12340 is "12.34 s".
  const std::vector<std::pair<float, std::string>> shown = {
      {5.5f, "5.5 ms"}, {999.0f, "999 ms"}, {1000.0f, "1.000 s"}, {12340.0f, "12.34 s"}};
  for (const auto& [value, text] : shown) {
    EXPECT_EQ(Utf8(converter.ToString(value, range)), text);
  }
  struct TTyped {
    float mShownBefore;
    const char16_t* mText;
    float mValue;
  };
  // A bare number takes the unit shown last: "2" after 1500 (seconds) is 2000 ms, after 500
  // (milliseconds) it is 2. A typed unit overrides that, in either case and with or without a
  // space, and a comma works as the decimal sign. The results of 2 lie below the range's 256, so
  // reading a text does not clamp.
  for (const TTyped& typed : {TTyped{1500.0f, u"2", 2000.0f}, TTyped{500.0f, u"2", 2.0f},
                              TTyped{1500.0f, u"2 ms", 2.0f}, TTyped{500.0f, u"1.5s", 1500.0f},
                              TTyped{500.0f, u"1,5 S", 1500.0f}}) {
    SCOPED_TRACE(Utf8(TString(typed.mText)));
    // Called for its side effect alone: it sets the unit that a text without one is read in.
    converter.ToString(typed.mShownBefore, range);
    float value = -1.0f;
    EXPECT_TRUE(converter.FromString(value, TString(typed.mText), range));
    EXPECT_FLOAT_EQ(value, typed.mValue);
  }
  float kept = 7.0f;
  // A text that is no number is refused and the value left as it was, so a caller can keep its old
  // value without a copy.
  EXPECT_FALSE(converter.FromString(kept, TString(u"soon"), range));
  EXPECT_EQ(kept, 7.0f);
  EXPECT_EQ(converter.SmallStep(), 256.0f);
  EXPECT_EQ(converter.LargeStep(), 1000.0f);
}

// Beats and 256ths from engine version 3, plain ticks below.
TEST_F(SampleModulationDeviceViewsTest, SyncedTimesShowInBeatsOrTicksByTheEngineVersion) {
  // Built over 1 to 64 but called with 256 to 16384: the results follow the range handed to each
  // call. The converter gets no song, yet it follows the version set on the fixture's song.
  TSampleEnvelopeModulationDeviceTicksToBeatsConverter converter(TRange<float>{1.0f, 64.0f});
  const TRange<float> range{256.0f, 16384.0f};
  TGlobalSongData& data = *mpSong->GlobalSongData();
  data.PlaybackEngineVersion().SetValue(kEngineVersionNewTiming);
  // 640 = 2 * 256 + 128. A whole beat still shows its zero part, "1:0", unlike the ruler's labels.
  EXPECT_EQ(Utf8(converter.ToString(640.0f, range)), "2:128 beats");
  EXPECT_EQ(Utf8(converter.ToString(256.0f, range)), "1:0 beats");
  // "3:64" is 3 * 256 + 64 = 832. The part after the colon stops at a full beat: "3:300" gives 768
  // + 256 = 1024 and not 1068. A point is not read as a fraction of a beat: "3.5" gives 771, not
  // the 896 of three and a half beats.
  const std::vector<std::pair<const char16_t*, float>> typed = {
      {u"3", 768.0f}, {u"3:64", 832.0f}, {u"3:300", 1024.0f}, {u"3.5", 771.0f}};
  for (const auto& [text, expected] : typed) {
    SCOPED_TRACE(Utf8(TString(text)));
    float value = -1.0f;
    EXPECT_TRUE(converter.FromString(value, TString(text), range));
    EXPECT_EQ(value, expected);
  }
  float kept = 5.0f;
  EXPECT_FALSE(converter.FromString(kept, TString(u"x"), range));
  EXPECT_EQ(kept, 5.0f);
  // The small step is an eighth of a beat, 256 / 8 = 32, and the large one a whole beat.
  EXPECT_EQ(converter.SmallStepFor(0.0f, range), 32.0f);
  EXPECT_EQ(converter.LargeStepFor(0.0f, range), 256.0f);
  // The same converter object changes its unit here, so it must look up the version at each call
  // and not keep it from its construction.
  data.PlaybackEngineVersion().SetValue(kEngineVersionNewTiming - 1);
  EXPECT_EQ(Utf8(converter.ToString(640.0f, range)), "640 ticks");
  float ticks = 0.0f;
  // In ticks the colon acts as a decimal sign, so "3:5" is 3.5 ticks and not three beats and five
  // parts, which would be 773.
  EXPECT_TRUE(converter.FromString(ticks, TString(u"3:5"), range));
  EXPECT_FLOAT_EQ(ticks, 3.5f);
  EXPECT_EQ(converter.SmallStepFor(0.0f, range), 1.0f);
  EXPECT_EQ(converter.LargeStepFor(0.0f, range), 24.0f);
}

}  // namespace velmora
