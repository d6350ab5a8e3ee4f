/*
 * Drives the editors of the gate, delay, reverb, convolver and multitap devices without a player
 * engine, then refreshes them beside the two compressors and the maximizer. A device is added to
 * the fixture's document, its view is shown in the window's frame, and the view's child tree is
 * searched for typed controls whose parameters are compared with the device's own. Input goes in
 * as mouse messages at absolute positions; what comes back is read from parameters, from the
 * document's undo steps and from the rectangles a refresh pass invalidates. Meters and lamps have
 * no audio side in most cases, so their levels and flags are written straight into the device and
 * picked up by the view.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "devices/time_dynamics/BusCompressorDevice.h"
#include "devices/time_dynamics/CompressorDevice.h"
#include "devices/time_dynamics/ConvolverDevice.h"
#include "devices/time_dynamics/ConvolverDspDevice.h"
#include "devices/time_dynamics/ConvolverTestSupport.h"
#include "devices/time_dynamics/DelayDevice.h"
#include "devices/time_dynamics/Gate2Device.h"
#include "devices/time_dynamics/MaximizerDevice.h"
#include "devices/time_dynamics/MultitapDevice.h"
#include "devices/time_dynamics/ReverbDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/CompressorDeviceEditors.h"
#include "editors/device_editors/DelayDeviceEditors.h"
#include "editors/device_editors/DeviceEditorTestSupport.h"
#include "editors/device_editors/ReverbDeviceEditors.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "files/audio/AudioTestTools.h"
#include "gui/platform/windows/WindowTestSupport.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextView.h"
#include "gui/widgets/DragImages.h"
#include "model/devices/DeviceTestSupport.h"
#include "player/engine/PlayerEngine.h"
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::BodyRackOf;
using DeviceEditorTest::DeviceEditorFixture;
using DeviceEditorTest::ViewsOf;
using VelmoraTest::Utf8;

// Mouse input built from absolute rectangles. DragSlider draws before it reads its rectangle,
// while Click leaves that to the caller, so a case that has just changed what is visible or where
// it lies draws again before clicking. Click also opens no gesture of its own: a caller that wants
// the undo step wraps it in Gesture.
class TimeEffectDeviceEditorsTest : public DeviceEditorFixture {
 protected:
  // A drag of the slider's bar to the right as one gesture; its step.
  std::string DragSlider(TFilterDeviceSlider& slider) {
    // The rectangle is read once, after this draw, and the same coordinates serve the press, the
    // move and the release.
    Draw();
    const TRect bar = slider.Slider().AbsoluteRect();
    const int32_t y = bar.mY + bar.mHeight / 2;
    // Pressing at a third of the bar leaves room for the 20 pixel move: a bar 120 wide is pressed
    // at 40 and released at 60. The release stays on the bar as long as the bar is wider than 30
    // pixels.
    const int32_t x = bar.mX + bar.mWidth / 3;
    // Press, move and release run inside one gesture, so the value changes in between are expected
    // to end up as a single undo step. The held flag accompanies the press and the move and is
    // gone in the release, as with real mouse messages.
    return Gesture([&] {
      Mouse(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
      Mouse(x + 20, y, kMouseMove, kMouseFlagLeftHeld);
      Mouse(x + 20, y, kMouseLeftUp, 0);
    });
  }
  void Click(const TView& view) {
    const TRect rect = view.AbsoluteRect();
    // The centre by integer halves: a view of 18 x 18 at (100, 50) is clicked at (109, 59).
    const int32_t x = rect.mX + rect.mWidth / 2;
    const int32_t y = rect.mY + rect.mHeight / 2;
    Mouse(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
    Mouse(x, y, kMouseLeftUp, 0);
  }
};

// The sliders of a rack, in order.
std::vector<TFilterDeviceSlider*> SlidersOf(const TView& rack) {
  // Looks at direct children only and takes hidden sliders too; callers that care filter by
  // IsVisible. The order is that of the children, which lets a list be compared position by
  // position.
  std::vector<TFilterDeviceSlider*> sliders;
  for (const TPtr<TView>& child : rack.Children())
    if (auto* slider = dynamic_cast<TFilterDeviceSlider*>(child.Get())) sliders.push_back(slider);
  return sliders;
}

std::vector<TFilterDeviceParameter*> ParametersOf(const std::vector<TFilterDeviceSlider*>& sliders) {
  // Keeps the order of the sliders and compares by pointer later, so one comparison against a
  // device's parameters checks both the binding of each slider and its place in the rack.
  std::vector<TFilterDeviceParameter*> parameters;
  for (TFilterDeviceSlider* slider : sliders) parameters.push_back(slider->Parameter());
  return parameters;
}

// Each slider is one undo step on its own parameter and on nothing else.
template <typename TFixture>
void ExpectEachSliderOneStep(TFixture& test, const std::vector<TFilterDeviceSlider*>& sliders) {
  // The fixture is a template argument because the helper needs a public DragSliderOf and
  // Document, which TimeEffectSliders provides. Every slider passed must be visible and able to
  // move, since a drag that changes nothing fails the check.
  for (TFilterDeviceSlider* slider : sliders) {
    TFilterDeviceParameter* parameter = slider->Parameter();
    SCOPED_TRACE(Utf8(parameter->Name()));
    // Values are taken before the drag and in the order of the sliders, so index i below means the
    // same slider in both lists. The dragged one is recorded as well and merely skipped in the
    // comparison.
    std::vector<float> others;
    for (TFilterDeviceSlider* other : sliders) others.push_back(other->Parameter()->Value());
    const float before = parameter->Value();
    EXPECT_FALSE(test.DragSliderOf(*slider).empty());
    // A parameter that already holds the value where the drag ends would fail here, even with a
    // correctly wired slider.
    EXPECT_NE(parameter->Value(), before);
    for (size_t i = 0; i < sliders.size(); ++i)
      if (sliders[i] != slider) {
        EXPECT_EQ(sliders[i]->Parameter()->Value(), others[i]);
      }
    // A single Undo has to bring the old value back; if the press and the move had been recorded
    // as two steps, the value would stop halfway. It also hands the next slider an unchanged
    // device.
    test.Document().Undo();
    EXPECT_EQ(parameter->Value(), before);
  }
}


// Reaches the fixture's protected drag from the helper above.
class TimeEffectSliders : public TimeEffectDeviceEditorsTest {
 public:
  std::string DragSliderOf(TFilterDeviceSlider& slider) { return DragSlider(slider); }
  using DeviceEditorFixture::Document;
};

// Checks the gate's layout and wiring first, then the two button fields, then the meters. The
// sliders and the type button are undone after use, so the later parts still meet a device with
// its starting values.
TEST_F(TimeEffectSliders, GateShowsFiveSlidersTheSidePanelAndItsMeters) {
  TGate2Device* device = Add<TGate2Device>();
  const TPtr<TGate2DeviceView> view = Show<TGate2DeviceView>(device);
  TView* body = BodyRackOf(*view);
  ASSERT_NE(body, nullptr);
  const std::vector<TFilterDeviceSlider*> sliders = SlidersOf(*body);
  EXPECT_EQ(ParametersOf(sliders),
            (std::vector<TFilterDeviceParameter*>{
                device->mpThreshold.Get(), device->mpAttack.Get(), device->mpHold.Get(),
                device->mpRelease.Get(), device->mpFloor.Get()}));
  const TView& side = view->SidePanel();
  // The panel begins where the body ends, 4 pixels down, and the view adds 4 more on the right: a
  // body of 300 and a panel of 100 make a view of 404. The sums use measured widths, so a wider
  // slider moves the expectation along.
  EXPECT_EQ(side.Position(), (TPoint{body->Width(), 4}));
  EXPECT_EQ(view->Width(), body->Width() + side.Width() + 4);
  EXPECT_EQ(view->Header()->Width(), body->Width() - 86);
  EXPECT_LE(side.Position().mY + side.Height(), view->Height());
  EXPECT_EQ(view->InputMeter().Size(), (TSurfaceSize{16, 108}));
  EXPECT_EQ(view->EnvelopeMeter().Size(), (TSurfaceSize{16, 108}));
  EXPECT_EQ(Utf8(view->InputMeter().ToolTipText()), "Shows the gate's input levels.");
  EXPECT_EQ(Utf8(view->EnvelopeMeter().ToolTipText()), "Shows the gate's envelope levels.");
  ExpectEachSliderOneStep(*this, sliders);

  // The choices with their captions and tips, each a step on its parameter.
  auto& type = dynamic_cast<TFilterDeviceSwitchButtonField&>(view->TypeButtons());
  // A cast to a reference throws when the view is of another type, which ends the case at once, so
  // no null check follows.
  auto& mix = dynamic_cast<TFilterDeviceSwitchButtonField&>(view->MixModeButtons());
  EXPECT_EQ(type.Parameter(), device->mpType.Get());
  EXPECT_EQ(mix.Parameter(), device->mpMixMode.Get());
  EXPECT_EQ(Utf8(type.ButtonAt(0)->Caption()), "Gate");
  EXPECT_EQ(Utf8(type.ButtonAt(1)->Caption()), "Duck");
  EXPECT_EQ(Utf8(mix.ButtonAt(0)->Caption()), "Mono");
  EXPECT_EQ(Utf8(mix.ButtonAt(1)->Caption()), "Stereo");
  EXPECT_EQ(Utf8(type.ButtonAt(0)->ToolTipText()),
            "Act like a gate:\nlower or drop volume for signals that fall below the threshold.");
  EXPECT_EQ(Utf8(type.ButtonAt(1)->ToolTipText()),
            "Act like a compressor:\nlower or drop volume for signals that go above the "
            "threshold.");
  EXPECT_EQ(Utf8(mix.ButtonAt(0)->ToolTipText()),
            "Gate channels equally (mix L+R for the envelope).");
  EXPECT_EQ(Utf8(mix.ButtonAt(1)->ToolTipText()),
            "Gate channels individually (separate envelopes).");
  Draw();
  // The click must move the type from 0 to 1 and leave the mix mode alone, which still has to hold
  // its default because nothing before this line touched it.
  EXPECT_FALSE(Gesture([&] { Click(*type.ButtonAt(1)); }).empty());
  EXPECT_EQ(device->mpType->Value(), 1.0f);
  EXPECT_EQ(device->mpMixMode->Value(), device->mpMixMode->DefaultValue());
  Document().Undo();
  EXPECT_EQ(device->mpType->Value(), 0.0f);

  // The meters read the device's mirrors; the mark follows the threshold.
  device->SetInputMeterLevels(TStereoMeterLevels{12000.0f, 6000.0f, 16000.0f, 9000.0f});
  device->SetGatedLevels(8000.0f, 3000.0f);
  const auto levels = [](const TAudioMeterView& meter) {
    const TAudioMeterView::TReport r = meter.ReadReport();
    return std::vector<float>{r.mLeft, r.mRight, r.mLeftPeak, r.mRightPeak};
  };
  EXPECT_EQ(levels(view->InputMeter()),
            (std::vector<float>{12000.0f, 6000.0f, 16000.0f, 9000.0f}));
  // SetGatedLevels carries two levels and no peaks, so the report is expected to hold -1 for both
  // peaks. The marker is -1 too, since the threshold mark belongs to the input meter.
  EXPECT_EQ(levels(view->EnvelopeMeter()), (std::vector<float>{8000.0f, 3000.0f, -1.0f, -1.0f}));
  EXPECT_EQ(view->EnvelopeMeter().ReadReport().mMarker, -1.0f);
  // The mark is the threshold as a linear level, 32767 x 10^(dB / 20): 0 dB gives 32767 and -60 dB
  // gives 32.767. ReadReport is called straight after the parameter changes, with no refresh pass
  // between, so the report is computed from the device at the time of the call.
  for (const auto& [db, expected] : {std::pair{0.0f, 32767.0f}, std::pair{-60.0f, 32.767f}}) {
    device->mpThreshold->SetValue(db);
    EXPECT_NEAR(view->InputMeter().ReadReport().mMarker, expected, 0.001f) << db;
  }
  view->RefreshRecursive();
  Screenshot("gate");
}

// Three toggles in a row: the text turns the switch on, the switch turns it off, and the switch
// turns it on again. The last one alone is wrapped in a gesture here, and its Undo has to return
// to off, the state after the second click.
TEST_F(TimeEffectDeviceEditorsTest, ClickingEnvInputTogglesThePrehearSwitch) {
  TGate2Device* device = Add<TGate2Device>();
  const TPtr<TGate2DeviceView> view = Show<TGate2DeviceView>(device);
  Draw();
  auto& pair = dynamic_cast<TSwitchButtonViewPair<bool>&>(view->PrehearPair());
  EXPECT_EQ(Utf8(pair.Label().FullText()), "Env. Input");
  EXPECT_EQ(Utf8(pair.Switch().ToolTipText()),
            "Enable this option to only listen to the filtered input.");
  EXPECT_EQ(pair.Switch().Size(), (TSurfaceSize{18, 18}));
  // The text and the switch itself both toggle.
  const TRect label = pair.Label().AbsoluteRect();
  // The press lands 4 pixels inside the label's left edge, away from the switch, so a change can
  // come from the label alone.
  const int32_t y = label.mY + label.mHeight / 2;
  Mouse(label.mX + 4, y, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(label.mX + 4, y, kMouseLeftUp, 0);
  EXPECT_TRUE(device->mListenToSideChain.Value());
  Click(pair.Switch());
  EXPECT_FALSE(device->mListenToSideChain.Value());
  EXPECT_FALSE(Gesture([&] { Click(pair.Switch()); }).empty());
  EXPECT_TRUE(device->mListenToSideChain.Value());
  Document().Undo();
  EXPECT_FALSE(device->mListenToSideChain.Value());
}

// The rule is round(lines) x frames per line / (rate x 0.001), held between 1 and the given
// maximum. With 2.4 lines this is 2 x 5512.5 / 44.1 = 250 ms; 2.5 rounds up to 3 lines and gives
// 375 ms. A rate of 0 would divide by zero and is answered with -1 instead of a time.
TEST(DelaySyncTimeTest, SyncTimeBecomesWholeMillisecondsWithinTheRange) {
  // The maximum is 2000 ms or 5000 ms: 255 lines of 125 ms are 31875 ms and end at whichever is
  // passed. At the low end, 22.05 frames at 44.1 kHz are 0.5 ms and 33 frames about 0.75 ms, and
  // both give 1, as do zero and negative lines.
  struct TCase {
    float mLines;
    double mFramesPerLine;
    int32_t mRate;
    int32_t mMaxMs;
    int32_t mMs;
  };
  // 120 BPM at 4 lines per beat: 5512.5 frames (125 ms) a line at 44.1 kHz.
  const TCase cases[] = {
      {1.0f, 5512.5, 44100, 2000, 125},    {3.0f, 5512.5, 44100, 2000, 375},
      {2.4f, 5512.5, 44100, 2000, 250},    {2.5f, 5512.5, 44100, 2000, 375},
      {0.0f, 5512.5, 44100, 2000, 1},      {255.0f, 5512.5, 44100, 2000, 2000},
      {255.0f, 5512.5, 44100, 5000, 5000}, {1.0f, 6000.0, 48000, 5000, 125},
      {1.0f, 22.05, 44100, 2000, 1},       {1.0f, 33.0, 44100, 2000, 1},
      {-3.0f, 5512.5, 44100, 2000, 1},     {1.0f, 5512.5, 0, 2000, -1},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SyncTimeMilliseconds(c.mLines, c.mFramesPerLine, c.mRate, c.mMaxMs), c.mMs)
        << c.mLines << " lines of " << c.mFramesPerLine << " at " << c.mRate;
  }
}

// Goes through the panel twice, with free delays and with line sync, and checks which of two sets
// of controls is shown. The positions of the fixed rows are checked in between, while the free set
// is up.
TEST_F(TimeEffectSliders, DelayLaysOutItsPanelAndSwitchesLineSync) {
  TDelayDevice* device = Add<TDelayDevice>();
  const TPtr<TDelayDeviceView> view = Show<TDelayDeviceView>(device);
  EXPECT_EQ(view->Width(), 410);
  EXPECT_EQ(view->Header()->Width(), 218);
  TView* body = BodyRackOf(*view);
  ASSERT_NE(body, nullptr);
  for (int side = 0; side < 2; ++side) {
    // The button and the indicator rack of a side share the column at x 373 and overlap, which
    // works because one of the two is hidden in either mode.
    EXPECT_EQ(view->SetButton(side).Position(), (TPoint{373, side == 0 ? 25 : 45}));
    EXPECT_EQ(view->SetButton(side).Size(), (TSurfaceSize{30, 18}));
    EXPECT_EQ(view->SyncIndicatorRack(side).Position(), (TPoint{373, side == 0 ? 25 : 43}));
  }
  // Free delays: the delay sliders and "Set" shown, offsets and racks not.
  const auto shown = [](const TView& v) { return v.IsVisible(); };
  // Collected once, hidden sliders included, and filtered again after line sync is switched on.
  // The offset sliders that appear later are therefore already in this list.
  const std::vector<TFilterDeviceSlider*> sliders = SlidersOf(*body);
  std::vector<TFilterDeviceSlider*> visible;
  for (TFilterDeviceSlider* slider : sliders)
    if (shown(*slider)) visible.push_back(slider);
  EXPECT_EQ(ParametersOf(visible),
            (std::vector<TFilterDeviceParameter*>{
                device->mpLDelay.Get(), device->mpRDelay.Get(), device->mpLFeedback.Get(),
                device->mpRFeedback.Get(), device->mpTrackSend.Get()}));
  EXPECT_TRUE(shown(view->SetButton(0)) && shown(view->SetButton(1)));
  EXPECT_FALSE(shown(view->SyncIndicatorRack(0)) || shown(view->SyncIndicatorRack(1)));
  // Hidden sliders are left out here, because the helper demands that each drag changes a value.
  ExpectEachSliderOneStep(*this, visible);
  Screenshot("delay");
  // The side panel's items, each where its row of the panel puts it.
  const auto bodyChildHolding = [&](auto match) -> const TView* {
    // Returns the first direct child of the body that matches, or null. The switch and mini slider
    // matchers search inside that child, so the position checked further down is that of the row
    // holding the control and not of the control itself; the value boxes are matched directly.
    for (const TPtr<TView>& child : view->BodyView()->Children())
      if (match(*child)) return child.Get();
    return nullptr;
  };
  const auto holdsSwitch = [](TFilterDeviceParameter* parameter) {
    return [parameter](TView& child) {
      for (TFilterDeviceSwitchButton* button : ViewsOf<TFilterDeviceSwitchButton>(child))
        if (button->Parameter() == parameter) return true;
      return false;
    };
  };
  const auto holdsMiniSlider = [](TFilterDeviceParameter* parameter) {
    return [parameter](TView& child) {
      for (TFilterDeviceMiniSlider* slider : ViewsOf<TFilterDeviceMiniSlider>(child))
        if (slider->Parameter() == parameter) return true;
      return false;
    };
  };
  const auto isBox = [](TFilterDeviceParameter* parameter) {
    return [parameter](TView& child) {
      const auto* box = dynamic_cast<const TFilterDeviceValueBox*>(&child);
      return box && box->Parameter() == parameter;
    };
  };
  // The table is indexed by number after the loop: 0 is the background, 2 and 3 the sync time
  // boxes, 4 the pans. A row inserted in front of these shifts what the size checks look at.
  const struct {
    const char* mName;
    const TView* mView;
    TPoint mAt;
  } places[] = {
      {"background",
       bodyChildHolding([](TView& v) { return dynamic_cast<const TBackgroundView*>(&v); }),
       {307, 6}},
      {"line sync", bodyChildHolding(holdsSwitch(device->mpLineSync.Get())), {309, 7}},
      {"left sync time", bodyChildHolding(isBox(device->mpLSyncTime.Get())), {309, 25}},
      {"right sync time", bodyChildHolding(isBox(device->mpRSyncTime.Get())), {309, 45}},
      {"pans", bodyChildHolding(holdsMiniSlider(device->mpLTapPan.Get())), {309, 61}},
      {"mute", bodyChildHolding(holdsSwitch(device->mpMuteDrySignal.Get())), {309, 95}},
  };
  for (const auto& place : places) {
    // Asserted by name before use, since a control that was not found arrives here as a null view.
    ASSERT_NE(place.mView, nullptr) << place.mName;
    EXPECT_EQ(place.mView->Position(), place.mAt) << place.mName;
  }
  EXPECT_EQ(places[0].mView->Size(), (TSurfaceSize{99, 114}));
  EXPECT_EQ(places[2].mView->Size(), (TSurfaceSize{64, 18}));
  EXPECT_EQ(places[3].mView->Size(), (TSurfaceSize{64, 18}));
  // Finding the same child through the right pan shows that both pans sit in one row.
  EXPECT_EQ(places[4].mView, bodyChildHolding(holdsMiniSlider(device->mpRTapPan.Get())));

  // No refresh pass or draw follows, so the view has to swap its controls in response to the
  // parameter's change itself. The step back to 0 at the end relies on the same.
  device->mpLineSync->SetValue(1.0f);
  visible.clear();
  for (TFilterDeviceSlider* slider : sliders)
    if (shown(*slider)) visible.push_back(slider);
  EXPECT_EQ(ParametersOf(visible),
            (std::vector<TFilterDeviceParameter*>{
                device->mpLSyncOffset.Get(), device->mpRSyncOffset.Get(),
                device->mpLFeedback.Get(), device->mpRFeedback.Get(),
                device->mpTrackSend.Get()}));
  // Stacked from the top.
  EXPECT_EQ(view->OffsetSlider(0).Position().mY, 0);
  EXPECT_FALSE(shown(view->SetButton(0)) || shown(view->SetButton(1)));
  EXPECT_TRUE(shown(view->SyncIndicatorRack(0)) && shown(view->SyncIndicatorRack(1)));
  // The boxes are counted so that the visibility check cannot pass by finding none.
  int boxes = 0;
  for (const TPtr<TView>& child : view->BodyView()->Children())
    if (auto* box = dynamic_cast<TFilterDeviceValueBox*>(child.Get())) {
      ++boxes;
      EXPECT_TRUE(box->IsVisible());
    }
  EXPECT_EQ(boxes, 2);
  Screenshot("delay-line-sync");
  device->mpLineSync->SetValue(0.0f);
  EXPECT_TRUE(view->DelaySlider(0).IsVisible());
  EXPECT_FALSE(view->OffsetSlider(1).IsVisible());
}

// "Set" converts lines into milliseconds with the engine's line length and rate. With no engine
// there is nothing to convert with, and the delay must stay as it was.
TEST_F(TimeEffectDeviceEditorsTest, SetWithoutAnEngineChangesNothing) {
  TDelayDevice* device = Add<TDelayDevice>();
  const TPtr<TDelayDeviceView> view = Show<TDelayDeviceView>(device);
  // An engine instance left alive would give the button a line length to work with and make the
  // comparison below meaningless, so its absence is asserted first.
  ASSERT_EQ(TPlayerEngine::Instance(), nullptr);
  Draw();
  const float before = device->mpLDelay->Value();
  device->mpLSyncTime->SetValue(200.0f);
  Click(view->SetButton(0));
  EXPECT_EQ(device->mpLDelay->Value(), before);
}

TEST_F(TimeEffectSliders, ReverbShowsItsFiveSliders) {
  TReverbDevice* device = Add<TReverbDevice>();
  const TPtr<TReverbDeviceView> view = Show<TReverbDeviceView>(device);
  TView* body = BodyRackOf(*view);
  ASSERT_NE(body, nullptr);
  const std::vector<TFilterDeviceSlider*> sliders = SlidersOf(*body);
  EXPECT_EQ(ParametersOf(sliders),
            (std::vector<TFilterDeviceParameter*>{device->mpSend.Get(), device->mpRoomSize.Get(),
                                                  device->mpWidth.Get(), device->mpDamp.Get(),
                                                  device->mpDryMix.Get()}));
  // The reverb has no side panel, so the rack alone sets the width.
  EXPECT_EQ(view->Width(), body->Width());
  ExpectEachSliderOneStep(*this, sliders);
  Screenshot("reverb");
}


// A folder of impulses made by sox (WAV) and flac, and a text file.
class ConvolverDeviceViewTest : public TimeEffectDeviceEditorsTest {
 protected:
  void SetUp() override {
    // Skipping in SetUp also keeps the body of the case from running, so no case works with the
    // empty folder names this path leaves behind.
    if (AudioTest::FindTool("sox").empty() || AudioTest::FindTool("flac").empty())
      GTEST_SKIP() << "sox or flac missing";
    mFolder = VelmoraTest::CurrentTestFolder("convolver-view-");
    // Raw and intermediate files go to a folder of their own. Written into mFolder, the WAV made
    // on the way to "b.flac" would turn up as one more audio file in the list the view steps
    // through. Both names end in a separator, since file names are simply appended.
    mScratch = VelmoraTest::MakeTempFolder("convolver-view-scratch") + "/";
  }
  // A 16-bit impulse of the frames (interleaved) at 44.1 kHz.
  std::string MakeImpulse(const std::string& name, int channels, int frames) {
    std::vector<float> samples(size_t(channels * frames), 0.0f);
    // A falling series of 0.5, 0.25, 0.167 and so on, which stays below full scale. The index runs
    // over interleaved samples, so in a stereo file the two channels differ.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f / float(1 + i);
    const std::string raw = mScratch + name + ".raw";
    AudioTest::WriteRawFloats(raw, samples);
    const bool flac = name.ends_with(".flac");
    // sox writes a WAV directly into the folder, but for a FLAC name it writes to the scratch
    // folder and the flac tool encodes from there.
    const std::string wav = flac ? mScratch + name + ".wav" : mFolder + name;
    // -D turns off sox's dither, so the 16-bit samples come out the same each time. Failures use
    // EXPECT because gtest's ASSERT macros need a function returning void, and this one returns
    // the path.
    EXPECT_EQ(AudioTest::RunTool({"sox", "-D", "-t", "raw", "-r", "44100", "-e", "floating-point",
                                  "-b", "32", "-c", std::to_string(channels), raw, "-b", "16",
                                  wav}),
              0);
    if (flac) {
      // -f lets flac overwrite an existing file, which the reload case needs when it writes
      // "b.flac" a second time with another length.
      EXPECT_EQ(AudioTest::RunTool({"flac", "-s", "-f", "-o", mFolder + name, wav}), 0);
    }
    return mFolder + name;
  }
  static TPtr<TDragContent> FileDrag(const std::vector<std::string>& paths) {
    TList<TString> files;
    for (const std::string& path : paths) files.Append(AudioTest::ToPath(path));
    return TPtr<TDragContent>(new TFileDragContent(nullptr, files, {}));
  }
  static std::string Name(const TConvolverDevice& device) { return Utf8(device.mSampleName.Value()); }

  std::string mFolder;
  std::string mScratch;
};


TEST_F(ConvolverDeviceViewTest, LaysOutBothColumnsAndStartsEmpty) {
  TConvolverDevice* device = Add<TConvolverDevice>();
  const TPtr<TConvolverDeviceView> view = Show<TConvolverDeviceView>(device);
  TView* body = BodyRackOf(*view);
  ASSERT_NE(body, nullptr);
  // The width is the body, the impulse column and a margin of 6, again taken from the measured
  // views.
  EXPECT_EQ(view->Width(), body->Width() + view->ImpulseColumn().Width() + 6);
  EXPECT_EQ(view->ImpulseColumn().Position(), (TPoint{body->Width(), 24}));
  EXPECT_EQ(ParametersOf(SlidersOf(*body)),
            (std::vector<TFilterDeviceParameter*>{device->mpPreDelay.Get(), device->mpColor.Get(),
                                                  device->mpDry.Get(), device->mpWet.Get()}));
  EXPECT_EQ(view->LoadButton().Size(), (TSurfaceSize{35, 18}));
  EXPECT_EQ(view->ReloadButton().Size(), (TSurfaceSize{27, 18}));
  EXPECT_EQ(view->NameView().Size(), (TSurfaceSize{180, 18}));
  EXPECT_EQ(view->Led().Size(), (TSurfaceSize{12, 12}));
  // "No impulse loaded" without a folder: nothing to reload or step to,
  // and the name alone as tip.
  EXPECT_EQ(Name(*device), "No impulse loaded");
  EXPECT_FALSE(view->ReloadButton().IsEnabled());
  EXPECT_FALSE(view->StepButtons().IsEnabled());
  EXPECT_EQ(Utf8(view->SampleInfo()), "No impulse loaded");
  Screenshot("convolver-empty");
  // The same in a folder without audio files.
  VelmoraTest::WriteFileBytes(mFolder + "notes.txt", {'h', 'i'});
  // Assigning the path is enough for the view to read the folder; no refresh pass is needed before
  // FolderFiles is asked.
  device->mSampleDirectoryPath = AudioTest::ToPath(mFolder);
  EXPECT_EQ(view->FolderFiles().Count(), 0);
  EXPECT_FALSE(view->ReloadButton().IsEnabled());
  EXPECT_FALSE(view->StepButtons().IsEnabled());
  EXPECT_EQ(Utf8(view->SampleInfo()), "No impulse loaded");
  // Stepping and reloading there change nothing and say nothing.
  const TConvolverDevice::TImpulseBuffer* held = device->Impulse().Get();
  // Has to exist before the first step so that a message shown by either call is caught. The
  // buffer is compared by pointer, which would also reveal a reload of equal content.
  VelmoraTest::TMessageRecorder messages;
  view->Step(1);
  view->Step(-1);
  EXPECT_TRUE(messages.mMessages.empty());
  EXPECT_EQ(Name(*device), "No impulse loaded");
  EXPECT_EQ(device->Impulse().Get(), held);
}

// Follows one device from the first dialog through stepping, reloading and clicking, each part
// starting from the impulse the previous one left. The three files differ in channels or frames,
// so the loaded buffer tells which file it came from.
TEST_F(ConvolverDeviceViewTest, LoadsReloadsAndStepsThroughTheFolder) {
  const std::string a = MakeImpulse("a.wav", 2, 300);
  MakeImpulse("b.flac", 1, 200);
  const std::string c = MakeImpulse("c.wav", 1, 100);
  VelmoraTest::WriteFileBytes(mFolder + "notes.txt", {'h', 'i'});
  TConvolverDevice* device = Add<TConvolverDevice>();
  const TPtr<TConvolverDeviceView> view = Show<TConvolverDeviceView>(device);
  // By the dialog, started in the impulse's folder once there is one.
  {
    // The script answers file dialogs while it is in scope, and mChosenPaths is what the dialog
    // returns. The second block sets no path, which counts as a cancel and must leave "a.wav"
    // loaded.
    VelmoraTest::TDialogScript dialog;
    dialog.mChosenPaths = {a};
    view->LoadDialog();
    ASSERT_EQ(dialog.mShown.size(), 1u);
    EXPECT_EQ(dialog.mShown[0], "open: Load an Impulse Response sample(s)...");
  }
  EXPECT_EQ(Name(*device), "a.wav");
  const std::vector<std::string> listed = {"a.wav", "b.flac", "c.wav"};
  std::vector<std::string> files;
  for (const TString& name : view->FolderFiles()) files.push_back(Utf8(name));
  EXPECT_EQ(files, listed);
  EXPECT_TRUE(view->ReloadButton().IsEnabled());
  EXPECT_TRUE(view->StepButtons().IsEnabled());
  EXPECT_EQ(Utf8(view->SampleInfo()), "a.wav\nChannels: 2\nSampleRate: 44100\nFrames: 300");
  {
    VelmoraTest::TDialogScript dialog;
    view->LoadDialog();  // cancelled
    ASSERT_EQ(dialog.mStartFolders.size(), 1u);
    // The start folder is compared with its closing separator, as mFolder carries one.
    EXPECT_EQ(dialog.mStartFolders[0], mFolder);
  }
  EXPECT_EQ(Name(*device), "a.wav");
  Screenshot("convolver-loaded");
  // Stepping wraps at both ends.
  const struct {
    int mDirection;
    const char* mName;
  } steps[] = {{-1, "c.wav"}, {-1, "b.flac"}, {1, "c.wav"}, {1, "a.wav"}, {1, "b.flac"}};
  // Steps count from the loaded file in the order a, b, c. From "a.wav" a step back wraps to
  // "c.wav", another gives "b.flac", then forward come "c.wav", a wrap to "a.wav", and "b.flac"
  // again.
  for (const auto& step : steps) {
    view->Step(step.mDirection);
    EXPECT_EQ(Name(*device), step.mName) << step.mDirection;
  }
  EXPECT_EQ(device->Impulse()->ChannelCount(), 1);
  EXPECT_EQ(device->Impulse()->Frames(), 200);
  // A reload reads the file again.
  MakeImpulse("b.flac", 1, 150);
  // The name is unchanged and the file now has 150 frames instead of 200, so the new count can
  // only come from reading it again.
  view->Reload();
  EXPECT_EQ(device->Impulse()->Frames(), 150);
  // Clicks reach the same: the arrows step, the reload button reloads.
  Draw();
  // From "b.flac" the right arrow leads to "c.wav" and the left one back, so the loaded file is
  // "b.flac" once more when the other two are removed.
  Click(view->StepButtons().RightArrow());
  EXPECT_EQ(Name(*device), "c.wav");
  Click(view->StepButtons().LeftArrow());
  EXPECT_EQ(Name(*device), "b.flac");
  // One file left: no stepping.
  std::filesystem::remove(a);
  std::filesystem::remove(c);
  // The path is set to something else and back, which makes the second assignment a real change
  // and has the list read against what is on disk now. The one file left is the loaded one: it can
  // be reloaded, but there is nothing to step to.
  device->mSampleDirectoryPath = TString();
  device->mSampleDirectoryPath = AudioTest::ToPath(mFolder);
  EXPECT_EQ(view->FolderFiles().Count(), 1);
  EXPECT_FALSE(view->StepButtons().IsEnabled());
  EXPECT_TRUE(view->ReloadButton().IsEnabled());
}

// Each failure runs with its own message recorder and is followed by the same check that nothing
// was replaced. A failed step also leaves the position alone, so the next step counts from "a.wav"
// again.
TEST_F(ConvolverDeviceViewTest, MissingAndBrokenFilesKeepTheImpulseAndSayWhy) {
  const std::string a = MakeImpulse("a.wav", 1, 64);
  const std::string b = MakeImpulse("b.wav", 1, 32);
  const std::string broken = mFolder + "c.wav";
  // The extension puts it in the folder's list, while the seven bytes are no readable WAV, so the
  // failure comes from decoding and not from a missing file.
  VelmoraTest::WriteFileBytes(broken, {'R', 'I', 'F', 'F', 1, 2, 3});
  TConvolverDevice* device = Add<TConvolverDevice>();
  const TPtr<TConvolverDeviceView> view = Show<TConvolverDeviceView>(device);
  view->LoadImpulse(AudioTest::ToPath(a));
  ASSERT_EQ(Name(*device), "a.wav");
  const TConvolverDevice::TImpulseBuffer* held = device->Impulse().Get();
  // Name and buffer are checked together, and the buffer by pointer: the old impulse has to be the
  // very same object, not a copy loaded again.
  const auto expectKept = [&] {
    EXPECT_EQ(Name(*device), "a.wav");
    EXPECT_EQ(device->Impulse().Get(), held);
  };
  // Stepping onto a file deleted meanwhile.
  std::filesystem::remove(b);
  {
    VelmoraTest::TMessageRecorder messages;
    // The list was read when "a.wav" was loaded and still names "b.wav", so the step forward
    // reaches the deleted file and has to report it.
    view->Step(1);
    ASSERT_EQ(messages.mMessages.size(), 1u);
    EXPECT_EQ(messages.mMessages[0], "2: The file '" + mFolder +
                                         "b.wav' does no longer exist or can not be accessed. "
                                         "Loading failed.");
  }
  expectKept();
  // An undecodable file: the device says so.
  {
    VelmoraTest::TMessageRecorder messages;
    // Stepping back from "a.wav" wraps to the end of the list, which is the broken "c.wav".
    view->Step(-1);
    ASSERT_EQ(messages.mMessages.size(), 1u);
    EXPECT_NE(messages.mMessages[0].find("not a valid audio sample file or failed to load: '" +
                                         broken + "'"),
              std::string::npos);
  }
  expectKept();
  // The loaded file itself gone: reload refused with the path.
  std::filesystem::remove(a);
  {
    VelmoraTest::TMessageRecorder messages;
    view->Reload();
    ASSERT_EQ(messages.mMessages.size(), 1u);
    EXPECT_NE(messages.mMessages[0].find("'" + mFolder + "a.wav' does no longer exist"),
              std::string::npos);
  }
  expectKept();
  // A folder deleted while shown empties the list.
  std::filesystem::remove_all(mFolder);
  // Another folder is assigned in between, so that setting the same path again counts as a change
  // and the deleted folder is looked at anew.
  device->mSampleDirectoryPath = TString(u"/nowhere/");
  device->mSampleDirectoryPath = AudioTest::ToPath(mFolder);
  EXPECT_EQ(view->FolderFiles().Count(), 0);
  EXPECT_FALSE(view->StepButtons().IsEnabled());
  // A stored folder without its closing separator still joins as a path.
  std::filesystem::create_directories(mFolder);
  MakeImpulse("a.wav", 1, 16);
  // The last character, the separator, is cut off. Plain appending would turn a folder "/tmp/x"
  // and the name "a.wav" into "/tmp/xa.wav"; the reload has to insert the separator. The new
  // file's 16 frames tell it from the 64 loaded before.
  device->mSampleDirectoryPath = AudioTest::ToPath(mFolder.substr(0, mFolder.size() - 1));
  EXPECT_TRUE(view->ReloadButton().IsEnabled());
  view->Reload();
  EXPECT_EQ(device->Impulse()->Frames(), 16);
}

// Dragged inside the program or dropped from another one onto the window
// (reaching the view under the pointer as a file drag): one readable audio
// file is taken, and only its drop loads it.
TEST_F(ConvolverDeviceViewTest, AcceptsOneReadableAudioFileDropped) {
  const std::string a = MakeImpulse("a.wav", 1, 48);
  const std::string b = MakeImpulse("b.flac", 1, 24);
  VelmoraTest::WriteFileBytes(mFolder + "notes.txt", {'h', 'i'});
  VelmoraTest::WriteFileBytes(mFolder + "Piano.xvmi", {'P', 'K'});
  TConvolverDevice* device = Add<TConvolverDevice>();
  const TPtr<TConvolverDeviceView> view = Show<TConvolverDeviceView>(device);
  const TRect rect = view->AbsoluteRect();
  const TPoint over{rect.mX + rect.mWidth / 2, rect.mY + rect.mHeight / 2};
  // 20 pixels beyond the lower right corner, so the point lies outside the view in both
  // directions.
  const TPoint beside{rect.mX + rect.mWidth + 20, rect.mY + rect.mHeight + 20};
  const auto paths = [](const std::vector<std::string>& files) {
    TStringList list;
    for (const std::string& file : files) list.Append(AudioTest::ToPath(file));
    return list;
  };
  const struct {
    const char* mName;
    std::vector<std::string> mPaths;
  } refused[] = {
      {"folder", {mFolder}},
      {"two files", {a, b}},
      {"text", {mFolder + "notes.txt"}},
      {"inside an instrument", {mFolder + "Piano.xvmi/SampleData/x.flac"}},
      {"nothing", {}},
  };
  // Every refused content takes both routes: straight to the view, and through the window's entry
  // for files from outside, once hovering and once dropped.
  for (const auto& drop : refused) {
    const TPtr<TDragContent> content = FileDrag(drop.mPaths);
    EXPECT_FALSE(view->CanAcceptDrop(0, 0, content.Get(), 0)) << drop.mName;
    // Called although CanAcceptDrop has just said no, so OnDrop must refuse by itself and not rely
    // on having been asked first.
    view->OnDrop(0, 0, content.Get(), 0);
    for (bool dropped : {false, true})
      EXPECT_FALSE(ViewTakesDroppedFiles(*mpWindow, over, paths(drop.mPaths), dropped))
          << drop.mName;
    EXPECT_EQ(Name(*device), "No impulse loaded") << drop.mName;
  }
  // Beside the view, or under a modal window, nothing takes it.
  EXPECT_FALSE(ViewTakesDroppedFiles(*mpWindow, beside, paths({a}), true));
  {
    WindowTest::TWindowLog log;
    // The point and the file are the ones a drop could use, so the refusal is down to the modal
    // window alone. It is destroyed before the drops that have to succeed on the same parent
    // window.
    const TPtr<WindowTest::TTestWindow> modal(
        new WindowTest::TTestWindow(log, "modal", mpWindow.Get(), kModalDialogKind));
    EXPECT_FALSE(ViewTakesDroppedFiles(*mpWindow, over, paths({a}), true));
    modal->Destroy();
  }
  EXPECT_EQ(Name(*device), "No impulse loaded");
  // Taken while over it, loaded when dropped.
  EXPECT_TRUE(ViewTakesDroppedFiles(*mpWindow, over, paths({b}), false));
  EXPECT_EQ(Name(*device), "No impulse loaded");
  EXPECT_TRUE(ViewTakesDroppedFiles(*mpWindow, over, paths({b}), true));
  EXPECT_EQ(Name(*device), "b.flac");
  EXPECT_EQ(device->Impulse()->Frames(), 24);
  // The same acceptance by the direct route, with a WAV replacing the FLAC just loaded, which also
  // shows that a drop works on a device that already holds an impulse.
  const TPtr<TDragContent> good = FileDrag({a});
  EXPECT_TRUE(view->CanAcceptDrop(0, 0, good.Get(), 0));
  view->OnDrop(0, 0, good.Get(), 0);
  EXPECT_EQ(Name(*device), "a.wav");
  EXPECT_EQ(device->Impulse()->Frames(), 48);
}

// The lamp reads the device's flag in the refresh pass and is not told of the change, so setting
// the flag alone leaves its colour as it was. The flag is set by hand here, with no audio side
// present.
TEST_F(TimeEffectDeviceEditorsTest, ImpulseLampFollowsThePreparation) {
  TConvolverDevice* device = Add<TConvolverDevice>();
  const TPtr<TConvolverDeviceView> view = Show<TConvolverDeviceView>(device);
  TImpulseLoadingLedView& led = view->Led();
  const TColor idle(30, 90, 0);
  const TColor loading(180, 80, 40);
  EXPECT_EQ(led.Color(), idle);
  EXPECT_EQ(Utf8(led.ToolTipText()),
            "Lights up in red when the impulse response is about to be processed in "
            "background.");
  // Only a change redraws it, and only the lamp.
  ExpectIdleRefreshPass();
  // Collects the rectangles invalidated by the flag and the pass together. One rectangle equal to
  // the lamp's shows that neither the column nor the whole view was redrawn.
  const std::vector<TRect> dirty = DirtyAfter([&] {
    device->SetImpulseLoading(true);
    EXPECT_EQ(led.Color(), idle);
    view->RefreshRecursive();
  });
  EXPECT_EQ(led.Color(), loading);
  ASSERT_EQ(dirty.size(), 1u);
  EXPECT_EQ(dirty[0], led.AbsoluteRect());
  Screenshot("convolver-loading");
  // The flag is still set at this point, so a lamp that invalidated itself on every pass while lit
  // would be caught here.
  ExpectIdleRefreshPass();
  device->SetImpulseLoading(false);
  view->RefreshRecursive();
  EXPECT_EQ(led.Color(), idle);
}

// The lamp over the real preparation: lit from the tick that posts it
// until the device's thread has run it, held here behind a blocking
// command.
TEST_F(TimeEffectDeviceEditorsTest, ImpulseLampIsLitWhileThePreparationIsHeld) {
  TConvolverDevice* device = Add<TConvolverDevice>();
  const TPtr<TConvolverDeviceView> view = Show<TConvolverDeviceView>(device);
  ConvolverTest::SetDocumentImpulse(*device, {1.0f, 0.5f, 0.25f}, {}, 44100);
  // The audio side is built with a clock the case moves by hand, so the tick below does not depend
  // on how fast the machine runs. The impulse is set before the audio side is made.
  ConvolverTest::ConvolverNow() = 1000;
  TPtr<TConvolverDspDevice> dsp(new TConvolverDspDevice(device, &ConvolverTest::ConvolverTestClock));
  TImpulseLoadingLedView& led = view->Led();
  const TColor idle(30, 90, 0);
  const TColor loading(180, 80, 40);
  view->RefreshRecursive();
  EXPECT_EQ(led.Color(), idle);
  TPtr<ConvolverTest::TBlockingCommand> block(new ConvolverTest::TBlockingCommand());
  // The blocking command goes to the processing thread first, and waiting for its start makes sure
  // the thread is inside it. What the tick posts afterwards has to queue behind it, so the lit
  // lamp can be examined without a race.
  dsp->ProcessingThread().Post(block.Get());
  ASSERT_TRUE(block->mpStarted->Wait(-1));
  // Moves the clock from 1000 to 1201 before the tick, which then has to post the preparation.
  ConvolverTest::ConvolverNow() += 201;
  dsp->TickStarted();
  EXPECT_TRUE(device->IsImpulseLoading());
  view->RefreshRecursive();
  EXPECT_EQ(led.Color(), loading);
  Screenshot("convolver-preparing");
  block->mpRelease->Signal();
  // The flag is cleared from the processing thread, so after the release the case waits for that
  // thread before reading it; checking right away would be a matter of luck.
  ConvolverTest::WaitForThread(*dsp);
  EXPECT_FALSE(device->IsImpulseLoading());
  view->RefreshRecursive();
  EXPECT_EQ(led.Color(), idle);
  // The audio side is let go while the device it was built with and the blocking command still
  // exist.
  dsp.Reset();
}

// Global because the hook is a plain function. A case that installs the hook empties this first
// and removes the hook afterwards, or entries from one case would reach the next.
std::vector<std::string> gNamedGestures;

void RecordNamedGesture(void* /*context*/, const TParameterList& parameters, uint8_t flag) {
  // One entry for each parameter in the list, the flag as a trailing digit: parameter "No Panic"
  // with flag 0 becomes "No Panic 0".
  for (int i = 0; i < parameters.Count(); ++i)
    gNamedGestures.push_back(Utf8(parameters[i]->Name()) + (flag ? " 1" : " 0"));
}

class MultitapDeviceViewTest : public TimeEffectDeviceEditorsTest {};


// Tap and panel state live in the device and not in the view. Clicks change the device, the view
// follows it, and a second view made later has to come up in the same state.
TEST_F(MultitapDeviceViewTest, ShowsOneTapAndOpensThePanel) {
  TMultitapDevice* device = Add<TMultitapDevice>();
  const TPtr<TMultitapDeviceView> view = Show<TMultitapDeviceView>(device);
  Draw();
  // A new device: tap 1, panel closed, only the right arrow.
  EXPECT_EQ(view->Width(), 410);
  EXPECT_EQ(view->Header()->Width(), 226);
  EXPECT_FALSE(view->PanelColumn().IsVisible());
  EXPECT_TRUE(view->RightArrow().IsVisible());
  EXPECT_FALSE(view->LeftArrow().IsVisible());
  // Both arrows occupy the same spot, and showing one while hiding the other makes them look like
  // a single button that turns round.
  EXPECT_EQ(view->RightArrow().Position(), view->LeftArrow().Position());
  for (int tap = 0; tap < 4; ++tap) {
    // The four columns and panels are stacked at one position, so exactly one may be visible at a
    // time.
    EXPECT_EQ(view->SliderColumn(tap).IsVisible(), tap == 0) << tap;
    EXPECT_EQ(view->TapPanel(tap).IsVisible(), tap == 0) << tap;
    EXPECT_EQ(view->SliderColumn(tap).Position(), (TPoint{4, 26}));
  }
  EXPECT_EQ(view->PanicButton().Position(), (TPoint{312, 4}));
  EXPECT_EQ(view->TapSelector().Position(), (TPoint{312, 22}));
  EXPECT_EQ(view->TapSelector().Size(), (TSurfaceSize{50, 98}));
  EXPECT_EQ(view->MeterRow().Position(), (TPoint{364, 4}));
  // The selector ends at 312 + 50 = 362 and the meters start at 364. The sum 50 + 318 is 368, so
  // the panel column starts 4 pixels after the meters, whatever their width.
  EXPECT_EQ(view->PanelColumn().Position().mX, 50 + view->MeterRow().Width() + 318);
  Screenshot("multitap-closed");
  // The arrows open and close it, each a step.
  EXPECT_FALSE(Gesture([&] { Click(view->RightArrow()); }).empty());
  EXPECT_TRUE(device->VisiblePanel().Value());
  EXPECT_EQ(view->Width(), 710);
  EXPECT_TRUE(view->PanelColumn().IsVisible());
  EXPECT_TRUE(view->LeftArrow().IsVisible());
  EXPECT_FALSE(view->RightArrow().IsVisible());
  Screenshot("multitap-open");
  EXPECT_FALSE(Gesture([&] { Click(view->LeftArrow()); }).empty());
  EXPECT_FALSE(device->VisiblePanel().Value());
  EXPECT_EQ(view->Width(), 410);
  // Takes back the closing click alone, so the panel is open again and stays open for the rest of
  // the case.
  Document().Undo();
  EXPECT_EQ(view->Width(), 710);
  // The selector shows another tap; a view made again shows the same.
  auto& selector = dynamic_cast<TSwitchButtonField<int>&>(view->TapSelector());
  EXPECT_EQ(Utf8(selector.ButtonAt(2)->Caption()), "Tap 3");
  Draw();
  Click(*selector.ButtonAt(2));
  EXPECT_EQ(device->VisibleTap().Value(), 2);
  for (int tap = 0; tap < 4; ++tap) EXPECT_EQ(view->TapPanel(tap).IsVisible(), tap == 2);
  Screenshot("multitap-tap3");
  // The selector follows the device too.
  EXPECT_EQ(DeviceEditorTest::PressedButton(selector), 2);
  // Written straight to the device without a click; the pressed button and the visible panel have
  // to follow. It is set back to 2 so that the second view below has a state other than the
  // default to pick up.
  device->VisibleTap() = 3;
  EXPECT_EQ(DeviceEditorTest::PressedButton(selector), 3);
  EXPECT_TRUE(view->TapPanel(3).IsVisible() && view->SliderColumn(3).IsVisible());
  EXPECT_FALSE(view->TapPanel(2).IsVisible() || view->SliderColumn(2).IsVisible());
  device->VisibleTap() = 2;
  // Built on the same device and not placed in the window, so what it shows comes from its
  // construction alone.
  const TPtr<TMultitapDeviceView> again(new TMultitapDeviceView(device));
  EXPECT_TRUE(again->TapPanel(2).IsVisible());
  EXPECT_FALSE(again->TapPanel(0).IsVisible());
  EXPECT_EQ(again->Width(), 710);
}

TEST_F(MultitapDeviceViewTest, TapPanelsHoldTheirRacks) {
  TMultitapDevice* device = Add<TMultitapDevice>();
  const TPtr<TMultitapDeviceView> view = Show<TMultitapDeviceView>(device);
  for (int tap = 0; tap < 4; ++tap) {
    SCOPED_TRACE(tap);
    std::vector<std::string> labels;
    for (TMultitapMiniSliderRack* rack : ViewsOf<TMultitapMiniSliderRack>(view->TapPanel(tap)))
      labels.push_back(Utf8(rack->NameLabel()->Text()));
    // Taps are numbered from 0 here and from 1 on screen, so the index of a tap is also the shown
    // number of the one before it: index 2, shown as tap 3, has "Input Tap 2".
    std::vector<std::string> expected = {"Input Source"};
    // Tap 1 has nothing before it: a spacer keeps the place.
    if (tap > 0) expected.push_back("Input Tap " + std::to_string(tap));
    for (const char* label :
         {"Filter Freq.", "Filter Q", "Filter Drive", "Output Pan L", "Output Pan R"})
      expected.push_back(label);
    EXPECT_EQ(labels, expected);
    // In the sync column, after the input rack: tap 1's 2 x 24 spacer, the
    // others' previous-tap rack.
    ASSERT_FALSE(view->TapPanel(tap).Children().IsEmpty());
    const TView& sync = *view->TapPanel(tap).Children()[0];
    // Guards the access to the fifth child just below.
    ASSERT_GE(sync.Children().Count(), 5);
    const TView& fifth = *sync.Children()[4];
    EXPECT_EQ(dynamic_cast<const TMultitapMiniSliderRack*>(&fifth) != nullptr, tap > 0);
    if (tap == 0) {
      EXPECT_EQ(fifth.Size(), (TSurfaceSize{2, 24}));
    }
  }
  // The input slider names itself by its label, then the value.
  TMultitapMiniSliderRack* input = ViewsOf<TMultitapMiniSliderRack>(view->TapPanel(0))[0];
  EXPECT_EQ(input->MiniSlider()->Parameter(), device->Tap(0).mpInputAmount.Get());
  EXPECT_EQ(Utf8(input->MiniSlider()->ToolTip()),
            "Input Source - " + Utf8(device->Tap(0).mpInputAmount->ValueText()));
  // The choosers: filter types, and the places of the filter from "Input".
  const std::vector<TPopUpMenu*> menus = ViewsOf<TPopUpMenu>(view->TapPanel(1));
  // The first menu is the filter type and the second the filter's place; the indices used from
  // here on depend on that order.
  ASSERT_EQ(menus.size(), 2u);
  const auto names = [](const TPopUpMenu& menu) {
    std::vector<std::string> texts;
    for (const TString& name : menu.Names()) texts.push_back(Utf8(name));
    return texts;
  };
  EXPECT_EQ(names(*menus[0]),
            (std::vector<std::string>{"Lowpass", "Highpass", "Bandpass", "Notch"}));
  EXPECT_EQ(names(*menus[1]),
            (std::vector<std::string>{"Input", "Feedback", "In + Feed", "Output"}));
  TFilterDeviceParameter* mode = device->Tap(1).mpFilterMode.Get();
  // Hidden choosers wait: tap 2's panel shown.
  device->VisibleTap() = 1;
  device->VisiblePanel() = true;
  view->RefreshRecursive();
  // The place parameter runs one ahead of its menu: value 3 is index 2, "In + Feed", and choosing
  // index 3, "Output", stores 4. The filter type has no such offset, as the last check of the case
  // shows with value 3 at index 3.
  EXPECT_EQ(menus[1]->SelectedIndex(), int(mode->Value()) - 1);
  EXPECT_FALSE(Gesture([&] { menus[1]->SelectIndex(3); }).empty());
  EXPECT_EQ(mode->Value(), 4.0f);
  Document().Undo();
  EXPECT_EQ(mode->Value(), 3.0f);
  // Filter Q only for the band-pass and the notch, tap by tap.
  const struct {
    float mType;
    bool mShown;
  } types[] = {{0.0f, false}, {1.0f, false}, {2.0f, true}, {3.0f, true}};
  for (const auto& type : types) {
    device->Tap(1).mpFilterType->SetValue(type.mType);
    EXPECT_EQ(view->FilterQRack(1).IsVisible(), type.mShown) << type.mType;
    // The type of tap index 2 is never changed here, so its rack staying hidden shows that the
    // switch works for one tap alone.
    EXPECT_FALSE(view->FilterQRack(2).IsVisible());
  }
  // The Q rack follows the parameter at once, but the menu takes its selection in a refresh pass,
  // hence the call before the index is read.
  view->RefreshRecursive();
  EXPECT_EQ(menus[0]->SelectedIndex(), 3);
}

TEST_F(MultitapDeviceViewTest, LineSyncSwapsDelaysForOffsetsPerTap) {
  TMultitapDevice* device = Add<TMultitapDevice>();
  const TPtr<TMultitapDeviceView> view = Show<TMultitapDeviceView>(device);
  // For both sides of a tap, exactly one of the two sets is shown: delay slider and "Set", or
  // offset slider and sync rack. IsVisible answers for the view's own flag and not for its
  // parents, so this also holds for taps whose panel is hidden.
  const auto expectSynced = [&](int tap, bool synced) {
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(view->DelaySlider(tap, side).IsVisible(), !synced);
      EXPECT_EQ(view->SetButton(tap, side).IsVisible(), !synced);
      EXPECT_EQ(view->OffsetSlider(tap, side).IsVisible(), synced);
      EXPECT_EQ(view->SyncRack(tap, side).IsVisible(), synced);
    }
  };
  for (int tap = 0; tap < 4; ++tap) expectSynced(tap, false);
  // Changed on one tap while a neighbour is checked to be unaffected, since line sync is a
  // parameter of each tap.
  device->Tap(2).mpLineSync->SetValue(1.0f);
  expectSynced(2, true);
  expectSynced(1, false);
  EXPECT_EQ(ViewsOf<TFilterDeviceValueBox>(view->TapPanel(2)).size(), 2u);
  for (TFilterDeviceValueBox* box : ViewsOf<TFilterDeviceValueBox>(view->TapPanel(2)))
    EXPECT_TRUE(box->IsVisible());
  device->Tap(2).mpLineSync->SetValue(0.0f);
  expectSynced(2, false);
  // Without an engine "Set" leaves the delay.
  const float before = device->Tap(0).mpDelayLeft->Value();
  device->Tap(0).mpLSyncTime->SetValue(100.0f);
  view->SetButton(0, 0).SetVisible(true);
  Draw();
  Click(view->SetButton(0, 0));
  EXPECT_EQ(device->Tap(0).mpDelayLeft->Value(), before);
}

TEST_F(MultitapDeviceViewTest, PanicAndMetersReachTheDevice) {
  TMultitapDevice* device = Add<TMultitapDevice>();
  const TPtr<TMultitapDeviceView> view = Show<TMultitapDeviceView>(device);
  Draw();
  gNamedGestures.clear();
  // Installed after the draw and the clearing, and removed before the comparison, so the recorded
  // entries stem from the clicks on the panic button.
  SetParameterGestureHook(&RecordNamedGesture, nullptr);
  // Set to 1 before each click because both clicks are expected to leave 0; without it the second
  // could do nothing and still pass.
  device->PanicParameter()->SetValue(1.0f);
  Click(view->PanicButton());
  EXPECT_EQ(device->PanicParameter()->Value(), 0.0f);
  device->PanicParameter()->SetValue(1.0f);
  const TRect panic = view->PanicButton().AbsoluteRect();
  // Written out because Click sends the left button only. The point is 9 pixels in from the
  // button's corner.
  Mouse(panic.mX + 9, panic.mY + 9, kMouseRightDown, kMouseFlagRightHeld);
  Mouse(panic.mX + 9, panic.mY + 9, kMouseRightUp, 0);
  EXPECT_EQ(device->PanicParameter()->Value(), 0.0f);
  SetParameterGestureHook(nullptr, nullptr);
  EXPECT_EQ(gNamedGestures, (std::vector<std::string>{"No Panic 0", "No Panic 1"}));
  EXPECT_EQ(Utf8(view->PanicButton().ToolTipText()),
            "No Panic: Stop immediately the feedback on each tap.");
  // Each meter reads its tap's level.
  const float levels[4] = {100.0f, 2000.0f, 0.0f, 32000.0f};
  // The levels differ from tap to tap, so two meters wired to each other's tap would be noticed. A
  // tap has one level, reported as both left and right, and no peak, reported as -1.
  for (int tap = 0; tap < 4; ++tap) device->SetTapMeterLevel(tap, levels[tap]);
  for (int tap = 0; tap < 4; ++tap) {
    const TAudioMeterView::TReport report = view->TapMeter(tap).ReadReport();
    EXPECT_EQ(report.mLeft, levels[tap]);
    EXPECT_EQ(report.mRight, levels[tap]);
    EXPECT_EQ(report.mLeftPeak, -1.0f);
    EXPECT_EQ(view->TapMeter(tap).Size(), (TSurfaceSize{8, 116}));
  }
  view->RefreshRecursive();
  Screenshot("multitap-meters");
}

TEST_F(TimeEffectSliders, MultitapSlidersAreOneStepEach) {
  TMultitapDevice* device = Add<TMultitapDevice>();
  const TPtr<TMultitapDeviceView> view = Show<TMultitapDeviceView>(device);
  std::vector<TFilterDeviceSlider*> shown;
  for (TFilterDeviceSlider* slider : SlidersOf(view->SliderColumn(0)))
    if (slider->IsVisible()) shown.push_back(slider);
  // The offset sliders are hidden and filtered out above, which leaves five. The count is asserted
  // because the last is accessed by index.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(Utf8(shown[0]->Label()), "L Delay");
  EXPECT_EQ(Utf8(shown[4]->Label()), "Amount");
  ExpectEachSliderOneStep(*this, shown);
}

// All eight editors side by side, every meter's source moving and every
// lamp turning each pass: what a refresh pass invalidates lies within the
// meters and lamps alone, and a pass with nothing moved invalidates and
// allocates nothing.
TEST_F(TimeEffectDeviceEditorsTest, MovingMetersInvalidateOnlyMetersAndLamps) {
  // Window and frame are enlarged before the views go in, since eight editors in three rows do not
  // fit a small window, and what lies outside could not be seen to be invalidated.
  mpWindow->Impl()->SetClientSize(TSurfaceSize{1500, 520});
  mpFrame->SetSize(1500, 520);
  TCompressorDevice* compressor = Add<TCompressorDevice>();
  TBusCompressorDevice* bus = Add<TBusCompressorDevice>();
  TGate2Device* gate = Add<TGate2Device>();
  TMaximizerDevice* maximizer = Add<TMaximizerDevice>();
  TDelayDevice* delay = Add<TDelayDevice>();
  TMultitapDevice* multitap = Add<TMultitapDevice>();
  TReverbDevice* reverb = Add<TReverbDevice>();
  TConvolverDevice* convolver = Add<TConvolverDevice>();
  const TPtr<TCompressorDeviceView> compressorView = Show<TCompressorDeviceView>(compressor);
  const TPtr<TBusCompressorDeviceView> busView = Show<TBusCompressorDeviceView>(bus);
  const TPtr<TGate2DeviceView> gateView = Show<TGate2DeviceView>(gate);
  const TPtr<TMaximizerDeviceView> maximizerView = Show<TMaximizerDeviceView>(maximizer);
  const TPtr<TDelayDeviceView> delayView = Show<TDelayDeviceView>(delay);
  const TPtr<TMultitapDeviceView> multitapView = Show<TMultitapDeviceView>(multitap);
  const TPtr<TReverbDeviceView> reverbView = Show<TReverbDeviceView>(reverb);
  const TPtr<TConvolverDeviceView> convolverView = Show<TConvolverDeviceView>(convolver);
  // Three to a row.
  int32_t x = 0;
  int32_t y = 0;
  for (size_t i = 0; i < mViews.size(); ++i) {
    // Positions run row by row in the order the views were shown: eight views give rows of three,
    // three and two at y 0, 130 and 260.
    if (i > 0 && i % 3 == 0) {
      x = 0;
      y += 130;
    }
    mViews[i]->SetPosition(x, y);
    x += mViews[i]->Width() + 4;
  }
  // Absolute rectangles, so they can be gathered only after the views have been placed; taken
  // earlier they would describe the old positions.
  std::vector<TRect> places;
  for (const TDynamicsMeterViews* meters :
       {&compressorView->Meters(), &busView->Meters(), &maximizerView->Meters()})
    for (const TAudioMeterView* meter :
         {meters->mpInput.Get(), meters->mpGain.Get(), meters->mpOutput.Get()})
      places.push_back(meter->AbsoluteRect());
  places.push_back(gateView->InputMeter().AbsoluteRect());
  places.push_back(gateView->EnvelopeMeter().AbsoluteRect());
  for (int tap = 0; tap < TMultitapDevice::kTaps; ++tap)
    places.push_back(multitapView->TapMeter(tap).AbsoluteRect());
  places.push_back(maximizerView->Led().AbsoluteRect());
  places.push_back(convolverView->Led().AbsoluteRect());
  // Makes sure nothing is pending from showing and moving the views, which would otherwise be
  // counted against the first measured pass.
  ExpectIdleRefreshPass();
  int invalidated = 0;
  for (int pass = 1; pass <= 12; ++pass) {
    SCOPED_TRACE(pass);
    const std::vector<TRect> dirty = DirtyAfter([&] {
      // The level changes with each pass and stays between 1000 and 30999: pass 1 gives 3749, pass
      // 10 gives 28490, and pass 11 wraps to 1239. It stays below 32768, so the gain value derived
      // from it remains positive.
      const float level = float(1000 + (pass * 2749) % 30000);
      // On in odd passes and off in even ones, so the lamps turn in each of the twelve.
      const bool lit = pass % 2 == 1;
      for (TDynamicsMeterModel* model :
           std::initializer_list<TDynamicsMeterModel*>{compressor, bus, maximizer}) {
        model->SetInputMeterLevels(level, level * 0.5f, level, level);
        model->SetOutputMeterLevels(level * 0.5f, level, level, level);
        model->SetGainMeterValue(32768.0f - level);
      }
      gate->SetInputMeterLevels(TStereoMeterLevels{level, level, level, level});
      gate->SetGatedLevels(level * 0.5f, level);
      for (int tap = 0; tap < TMultitapDevice::kTaps; ++tap)
        multitap->SetTapMeterLevel(tap, level / float(tap + 1));
      maximizer->SetTransientReleaseActive(lit);
      convolver->SetImpulseLoading(lit);
      mpFrame->RefreshRecursive();
    });
    for (const TRect& rect : dirty) {
      ++invalidated;
      bool inside = false;
      // The intersection equals the rectangle only when the rectangle lies wholly within that
      // place; touching or overlapping a meter is not enough.
      for (const TRect& place : places) inside = inside || IntersectRects(rect, place) == rect;
      EXPECT_TRUE(inside) << rect.mX << "," << rect.mY << " " << rect.mWidth << "x"
                          << rect.mHeight;
    }
  }
  // Without this the loop above would also pass if nothing were ever invalidated; more than 12
  // means more than one rectangle a pass on average.
  EXPECT_GT(invalidated, 12);
  Draw();
  ExpectIdleRefreshPass();
  Screenshot("time-dynamics-all");
}

// A threshold drag's step: the curve computed again into its own storage
// and drawn, allocating nothing.
TEST_F(TimeEffectDeviceEditorsTest, AThresholdStepRedrawsTheCurveWithoutAllocating) {
  TBusCompressorDevice* device = Add<TBusCompressorDevice>();
  const TPtr<TBusCompressorDeviceView> view = Show<TBusCompressorDeviceView>(device);
  TCompressorShapeView& shape = view->Shape();
  Draw();
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  // The surface's line drawing finds its room on the first step.
  device->mpThreshold->SetValue(-60.0f);
  shape.Draw(*surface);
  // Counted after the warm-up draw, so the total at the end covers the twenty steps alone.
  const int32_t computed = shape.CurveComputations();
  for (int step = 1; step <= 20; ++step) {
    // Runs from -58 dB to -20 dB in steps of 2. Each value differs from the one before, the first
    // also from the -60 dB of the warm-up, so every draw has to compute the curve once.
    device->mpThreshold->SetValue(-60.0f + float(step * 2));
    // Read after the parameter has been set, so what is measured is the draw and not the change of
    // the value.
    const uint64_t before = AllocationCounter::ThreadCount();
    shape.Draw(*surface);
    EXPECT_EQ(AllocationCounter::ThreadCount(), before) << step;
  }
  EXPECT_EQ(shape.CurveComputations(), computed + 20);
  // The background does not depend on the threshold and has to be kept through all the draws,
  // while the curve is computed anew.
  EXPECT_EQ(shape.BackgroundBuilds(), 1);
}

}  // namespace

}  // namespace velmora
