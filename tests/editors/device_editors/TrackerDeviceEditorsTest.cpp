/*
 * Checks the editor views of the key tracking, velocity and signal follower devices against the
 * devices they edit. The tests change a device, a preference or an instrument name and then read
 * the texts, enabled states and tooltips that the view shows, or click a control and read the
 * device. Views are mostly found by walking the tree under a view's body, so several checks depend
 * on the order in which children were added. Some changes must show only after a refresh pass,
 * while enabled states must follow at once, and the tests keep these two cases apart.
 */
#include "editors/device_editors/TrackerDeviceEditors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/registry/meta/NoteTrackerDevices.h"
#include "devices/registry/meta/SignalFollowerDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/SongDeviceEditorTestSupport.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/views/Button.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextView.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/SampleMixerDevice.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using DeviceEditorTest::DeviceEditorFixture;
using VelmoraTest::Utf8;

// Every view below the root, depth first.
template <typename T>
std::vector<T*> ViewsOfKind(const TView& root) {
  // The root itself is not tested. A match comes before the matches inside it and siblings keep
  // their child order, which is what lets callers index the result, as in boxes[0].
  std::vector<T*> found;
  for (const TPtr<TView>& child : root.Children()) {
    if (auto* view = dynamic_cast<T*>(child.Get())) found.push_back(view);
    // The search goes on below a view that already matched, so nested views of the same kind are
    // found too.
    for (T* inner : ViewsOfKind<T>(*child)) found.push_back(inner);
  }
  return found;
}

// The text view beside the input box: the first one 180 wide.
TTextView* InputTextView(const TFilterDeviceView& view) {
  for (TTextView* text : ViewsOfKind<TTextView>(*view.BodyView())) {
    if (text->Width() == 180) return text;
  }
  return nullptr;
}

// Adds two helpers to the song fixture: one fills instrument 2 with named samples, the other reads
// the input name from a tracker editor.
class TrackerDeviceEditorsTest : public DeviceEditorTest::SongDeviceEditorFixture {
 protected:
  TSample& AddSample(const char16_t* name) {
    TInstrumentSampleGenerator& samples = InstrumentAt(2).SampleGenerator();
    // Inserting at the current count appends, so samples get their indices in call order.
    TSample* sample = samples.InsertSample(samples.SampleCount(), false, false, 0);
    sample->Name() = TString(name);
    return *sample;
  }
  // The view's text after a refresh pass.
  std::string ShownInput(TFilterDeviceView& view) {
    // The pass must come before the read, because the callers change the device or the song just
    // before and expect the text to catch up here.
    view.RefreshRecursive();
    TTextView* text = InputTextView(view);
    return text ? Utf8(text->FullText()) : std::string("<none>");
  }
};

// The same index means different things by where the device sits: an instrument for a device in a
// track chain, a sample for one in a sample chain, and nothing for a device in neither.
TEST_F(TrackerDeviceEditorsTest, InputTextNamesTheInstrumentOrSampleOrNothing) {
  TPtr<TKeyTrackingDevice> trackDevice(new TKeyTrackingDevice());
  TrackChain(0).AppendDevice(trackDevice.Get());
  TPtr<TVelocityDevice> sampleDevice(new TVelocityDevice());
  SampleChain(2).AppendDevice(sampleDevice.Get());
  // The two samples take indices 0 and 1, so index 2 in the table is the first one past the end
  // and must give an empty text.
  AddSample(u"Kick");
  AddSample(u"Snare");
  TVelocityDevice* looseDevice = Add<TVelocityDevice>();
  const TPtr<TKeyTrackingDeviceView> trackView =
      ShowIn<TKeyTrackingDeviceView>(trackDevice.Get(), 10);
  const TPtr<TVelocityDeviceView> sampleView =
      ShowIn<TVelocityDeviceView>(sampleDevice.Get(), 140);
  const TPtr<TVelocityDeviceView> looseView = ShowIn<TVelocityDeviceView>(looseDevice, 270);
  // mBox is the expected text of the index box and mText the expected name beside it.
  struct TCase {
    TNoteTrackerDevice* mpDevice;
    TFilterDeviceView* mpView;
    int mIndex;
    std::string mBox;
    std::string mText;
  };
  // The box shows -1 as "Any" and other indices as two hexadecimal digits, so 255 reads "FF". An
  // index without a name to show leaves the text empty but still appears in the box. The loose
  // device has no text even at -1, since it has neither instruments nor samples to choose from.
  const TCase cases[] = {
      {trackDevice.Get(), trackView.Get(), -1, "Any", "No specific instrument selected"},
      {trackDevice.Get(), trackView.Get(), 0, "00", "Bass"},
      {trackDevice.Get(), trackView.Get(), 3, "03", ""},
      {trackDevice.Get(), trackView.Get(), 255, "FF", ""},
      {sampleDevice.Get(), sampleView.Get(), -1, "Any", "No specific sample selected"},
      {sampleDevice.Get(), sampleView.Get(), 1, "01", "Snare"},
      {sampleDevice.Get(), sampleView.Get(), 2, "02", ""},
      {looseDevice, looseView.Get(), -1, "Any", ""},
      {looseDevice, looseView.Get(), 0, "00", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mIndex);
    // The index is written to the device, not through the box, so both the box and the text have
    // to pick it up from there.
    c.mpDevice->mSrcInstrument = c.mIndex;
    EXPECT_EQ(ShownInput(*c.mpView), c.mText);
    const std::vector<TValueBox<int>*> boxes = ViewsOfKind<TValueBox<int>>(*c.mpView->BodyView());
    ASSERT_FALSE(boxes.empty());
    // The index box is the first value box in the body; the velocity editor has its range boxes
    // after it.
    EXPECT_EQ(Utf8(boxes[0]->Text()), c.mBox);
  }
  // A long name is cut to the box with "..".
  trackDevice->mSrcInstrument = 1;
  const std::string cut = ShownInput(*trackView);
  EXPECT_EQ(cut.substr(cut.size() - 2), "..");
  // Measured in pixels with the font role, not in characters, against the same 180 that
  // InputTextView looks for.
  EXPECT_LE(TextWidthInRole(TString(cut.c_str()), TFontRole::kStandard), 180);
  EXPECT_EQ(cut.substr(0, 6), "A very");
  // A rename shows at the next pass.
  trackDevice->mSrcInstrument = 0;
  // Only the instrument changes here, not the device, so the view has to read the name again on
  // each pass instead of keeping the one it found for index 0.
  mpSong->Instrument(0)->Name() = TString(u"Sub Bass");
  EXPECT_EQ(ShownInput(*trackView), "Sub Bass");
  Screenshot("trackers");
}

// Covers the default ranges and their formats, the scaling chooser shared by both editors, and the
// key boxes following the tracking mode.
TEST_F(TrackerDeviceEditorsTest, KeyRangeAsNotesDisabledInOctaveModeVelocityAsNumbers) {
  TKeyTrackingDevice* keys = Add<TKeyTrackingDevice>();
  TVelocityDevice* velocities = Add<TVelocityDevice>();
  const TPtr<TKeyTrackingDeviceView> keyView = ShowIn<TKeyTrackingDeviceView>(keys, 10);
  const TPtr<TVelocityDeviceView> velocityView = ShowIn<TVelocityDeviceView>(velocities, 140);
  EXPECT_EQ(Utf8(keyView->KeyMinBox().Text()), "C-3");
  EXPECT_EQ(Utf8(keyView->KeyMaxBox().Text()), "C-6");
  EXPECT_EQ(keyView->KeyMinBox().Range().mMax, 119);
  const std::vector<TValueBox<int>*> velocityBoxes =
      ViewsOfKind<TValueBox<int>>(*velocityView->BodyView());
  // Box 0 is the input index, 1 the range minimum and 2 the maximum. The count is asserted because
  // the next lines index into the list.
  ASSERT_EQ(velocityBoxes.size(), 3u);
  EXPECT_EQ(Utf8(velocityBoxes[1]->Text()), "0");
  EXPECT_EQ(Utf8(velocityBoxes[2]->Text()), "127");
  EXPECT_EQ(Utf8(velocityBoxes[1]->ToolTipText()), "Configure the input range minimum.");
  EXPECT_EQ(Utf8(velocityBoxes[2]->ToolTipText()), "Configure the input range maximum.");
  // Both views: the scaling chooser with its input tooltip.
  for (TFilterDeviceView* view : {static_cast<TFilterDeviceView*>(keyView.Get()),
                                  static_cast<TFilterDeviceView*>(velocityView.Get())}) {
    // The chooser is recognised by its tooltip. Without this flag a missing chooser would skip the
    // size check and the test would still pass.
    bool found = false;
    for (TPopUpMenu* menu : ViewsOfKind<TPopUpMenu>(*view->BodyView())) {
      if (Utf8(menu->ToolTipText()) != "Configure the input scaling.") continue;
      found = true;
      EXPECT_EQ(menu->Size(), (TSurfaceSize{48, 18}));
    }
    EXPECT_TRUE(found);
  }
  Screenshot("trackers-loose");

  EXPECT_TRUE(keyView->KeyMinBox().IsEnabled());
  // No refresh pass runs between the mode change and the checks, so the boxes must react to the
  // change itself.
  keys->mKeyTrackingMode.SetValue(TKeyTrackingDevice::kOctave);
  EXPECT_FALSE(keyView->KeyMinBox().IsEnabled());
  EXPECT_FALSE(keyView->KeyMaxBox().IsEnabled());
  keys->mKeyTrackingMode.SetValue(TKeyTrackingDevice::kSoft);
  EXPECT_TRUE(keyView->KeyMinBox().IsEnabled());
  EXPECT_TRUE(keyView->KeyMaxBox().IsEnabled());
  // A view made in Octave mode starts disabled.
  keys->mKeyTrackingMode.SetValue(TKeyTrackingDevice::kOctave);
  // The mode is already set when this view is built, so no change arrives later; the view must
  // take its first state from the device.
  const TPtr<TKeyTrackingDeviceView> again = ShowIn<TKeyTrackingDeviceView>(keys, 140);
  EXPECT_FALSE(again->KeyMinBox().IsEnabled());
}

// ---- signal follower

class SignalFollowerViewTest : public DeviceEditorFixture {
 protected:
  // The preferences must exist before a test body runs, as the tests reach them through
  // Instance().
  SignalFollowerViewTest() { TPlayerPrefs::Create(false); }
  ~SignalFollowerViewTest() override {
    // The views leave the frame and the list before the preferences are destroyed, because the
    // look-ahead box follows one of those preferences.
    for (const TPtr<TView>& view : mViews) mpFrame->RemoveChild(view.Get());
    mViews.clear();
    TPlayerPrefs::Destroy();
  }
};

TEST_F(SignalFollowerViewTest, LookaheadFollowsDelayCompensationAtOnce) {
  // Set before the view is built, so the first check covers the initial state and not a change.
  TPlayerPrefs::Instance()->mPluginDelayCompensationIsOn = false;
  TSignalFollowerDevice* device = Add<TSignalFollowerDevice>();
  device->mLookAhead = 12.5f;
  const TPtr<TSignalFollowerDeviceView> view = Show<TSignalFollowerDeviceView>(device);
  EXPECT_FALSE(view->LookAheadBox().IsEnabled());
  EXPECT_EQ(Utf8(view->LookAheadBox().Text()), "12.500 ms");
  TPlayerPrefs::Instance()->mPluginDelayCompensationIsOn = true;
  EXPECT_TRUE(view->LookAheadBox().IsEnabled());
  // The preference only switches the box; the stored look-ahead stays 12.5 and is shown even while
  // the box is disabled.
  EXPECT_FLOAT_EQ(device->mLookAhead.Value(), 12.5f);
  TPlayerPrefs::Instance()->mPluginDelayCompensationIsOn = false;
  EXPECT_FALSE(view->LookAheadBox().IsEnabled());
  EXPECT_EQ(Utf8(view->LookAheadBox().Text()), "12.500 ms");
}

TEST_F(SignalFollowerViewTest, SidePanelNamesFiltersChannelsAndTheOffsetRange) {
  TSignalFollowerDevice* device = Add<TSignalFollowerDevice>();
  const TPtr<TSignalFollowerDeviceView> view = Show<TSignalFollowerDeviceView>(device);
  Screenshot("signal-follower");
  std::vector<std::string> labels;
  for (TFilterDeviceSliderAutoLabel* label :
       ViewsOfKind<TFilterDeviceSliderAutoLabel>(*view->BodyView())) {
    labels.push_back(Utf8(label->Text()));
  }
  // Comparing whole lists checks the order and the number of labels as well as their words.
  EXPECT_EQ(labels, (std::vector<std::string>{"Attack", "Release", "Sensitivity", "LP Filter",
                                              "HP Filter"}));
  const std::vector<TSwitchButtonField<int>*> fields =
      ViewsOfKind<TSwitchButtonField<int>>(*view->BodyView());
  ASSERT_EQ(fields.size(), 1u);
  ASSERT_EQ(fields[0]->ButtonCount(), 3);
  const char* const tips[] = {"Only use the left channel as input.",
                              "Only use the right channel as input.",
                              "Use the left and right channels as input."};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Utf8(fields[0]->ButtonAt(i)->ToolTipText()), tips[i]);
  }
  EXPECT_EQ(fields[0]->Size(), (TSurfaceSize{94, 16}));
  // Clicking "R" picks the right channel.
  Draw();
  // Button 1 is the right channel, in the same order as the tooltips above: left, right, both.
  ClickCentre(*fields[0]->ButtonAt(1));
  EXPECT_EQ(device->mInputMode.Value(), TSignalFollowerDevice::kRight);
  // The offset runs -100 % .. 100 % although the parameter is 0 .. 1.
  TFilterDeviceSlider& offset = view->DestOffsetSlider();
  EXPECT_EQ(Utf8(offset.Label()), "Dest. Off");
  // The shown percentage is (2 x value - 1) x 100, so 0 gives -100 and 1 gives 100.
  device->mpDestOffset->SetValue(0.0f);
  EXPECT_NE(Utf8(offset.ValueText()).find("-100"), std::string::npos) << Utf8(offset.ValueText());
  device->mpDestOffset->SetValue(1.0f);
  EXPECT_NE(Utf8(offset.ValueText()).find("100"), std::string::npos);
  // "100" is also found inside "-100", so the missing minus sign is what proves the upper end.
  EXPECT_EQ(Utf8(offset.ValueText()).find("-"), std::string::npos);
  // The prehear switch listens to the filtered input.
  std::vector<TSwitchButton<bool>*> switches =
      ViewsOfKind<TSwitchButton<bool>>(*view->BodyView());
  // With exactly one on/off switch in the body, switches[0] can only be the prehear switch.
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(Utf8(switches[0]->ToolTipText()),
            "Enable this option to only listen to the filtered input.");
  Draw();
  ClickCentre(*switches[0]);
  EXPECT_TRUE(device->mListenToInput.Value());
}

}  // namespace

}  // namespace velmora
