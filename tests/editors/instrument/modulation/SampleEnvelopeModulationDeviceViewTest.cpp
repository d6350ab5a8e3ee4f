/*
 * Checks that the envelope modulation panel and its embedded editor follow their device. A table
 * drives the point snapping as a plain function with no window. The fixture tests then add a
 * device to the fixture's song, show a view of it, change the device, the song's timing or the
 * preferences, and read the view back. Order matters in them: sync is switched before a length is
 * set, and the ticks per line are set after the engine version. The title test builds its views
 * without showing them and reads only the large editor's titles.
 */
#include "editors/instrument/modulation/SampleEnvelopeModulationDeviceView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "editors/envelopes_presets/envelopes/EnvelopeRackViews.h"
#include "editors/envelopes_presets/envelopes/EnvelopeTimePixelConverter.h"
#include "editors/envelopes_presets/envelopes/EnvelopeView.h"
#include "editors/envelopes_presets/envelopes/EnvelopeViewMarker.h"
#include "document/DocumentGestures.h"
#include "editors/instrument/modulation/ModulationDeviceViewsTestSupport.h"
#include "editors/instrument/modulation/SampleCompatibilityModulationDeviceView.h"
#include "editors/instrument/modulation/SampleStepperModulationDeviceView.h"
#include "gui/views/PopUpMenu.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/song/GlobalSongData.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ModulationViewsTest::ModulationDeviceViewsFixture;
using VelmoraTest::Utf8;

// Adds to the shared fixture what these tests need to look into a drawn editor: markers are found
// by walking the view tree, and one pixel tells whether the loop end line is painted. The
// fixture's mViews lists the shown views, and mpWindowFrame is their parent.
class SampleEnvelopeModulationDeviceViewTest : public ModulationDeviceViewsFixture {
 protected:
  // The middle pixel of the loop end marker's line as drawn now.
  TColor LoopEndPixel(const TView& parent) {
    // FindMarker ignores whether a marker is shown, so this also reads the spot of a hidden
    // marker. That gives a test the bare graph's colour to compare with the line's. Draw() is
    // called for the read itself, so a change made just before is in the pixel.
    const TEnvelopeViewMarker* end = FindMarker(parent, TEnvelopeViewMarker::kPairEnd);
    EXPECT_NE(end, nullptr);
    // EXPECT_NE records a failure but carries on, so a null marker has to be caught here before
    // its rectangle is read.
    if (!end) return TColor();
    const TRect rect = end->AbsoluteRect();
    return Draw()->Pixel(TPoint{rect.mX + end->HandleOffset(), rect.mY + rect.mHeight / 2});
  }
  static const TEnvelopeViewMarker* FindMarker(const TView& parent,
                                               TEnvelopeViewMarker::TStyle style) {
    // Depth first: a child is tested before its own subtree, and that subtree before the next
    // sibling. With two markers of one style the first in this order is returned; without a match
    // the result is null. The pointer refers into the tree and owns nothing.
    for (const TPtr<TView>& child : parent.Children()) {
      auto* marker = dynamic_cast<const TEnvelopeViewMarker*>(child.Get());
      if (marker && marker->Style() == style) return marker;
      if (const TEnvelopeViewMarker* below = FindMarker(*child, style)) return below;
    }
    return nullptr;
  }
  // The preferences are one shared instance, not part of a view or a device, so a value written
  // through here stays until something writes it again. A test that depends on a snap mode sets it
  // first.
  static TInstrumentEditorPrefs& Prefs() { return *TInstrumentEditorPrefs::Instance(); }
  TGlobalSongData& SongData() const { return *mpSong->GlobalSongData(); }
  // Each view leaves the window frame while mViews still lists it; the list is emptied only after
  // the loop, as the loop walks it. References to the views must not be used afterwards.
  void DropShownViews() {
    for (const TPtr<TView>& view : mViews) mpWindowFrame->RemoveChild(view.Get());
    mViews.clear();
  }
  // The markers over the editor's graph that are shown.
  static int ShownMarkers(const TView& parent) {
    // Counts each marker by its own shown flag, at any depth below the parent. Looking at the flag
    // needs no repaint, unlike LoopEndPixel.
    int shown = 0;
    for (const TPtr<TView>& child : parent.Children()) {
      if (auto* marker = dynamic_cast<const TEnvelopeViewMarker*>(child.Get())) {
        shown += marker->IsShown() ? 1 : 0;
      }
      shown += ShownMarkers(*child);
    }
    return shown;
  }
};

// The point snapping as a table: the embedded editor steps by the length
// and the sync, the large one by the preferences; the step never goes
// below the envelope's quantum and times stay inside the envelope.
TEST(ModulationEnvelopeSnapTest, StepsAndValuesFollowTheEditorAndThePreferences) {
  struct TCase {
    const char* mName;
    TModulationEnvelopeSnap mSnap;
    TEnvelopePoint mPoint;
    int32_t mStep;
    TEnvelopePoint mSnapped;
  };
  // The embedded editor's snap sets only the length, the sync and the quantum. With the quantum
  // left at 1 the step comes from the length and the sync alone.
  const auto embedded = [](int32_t length, bool synced, int32_t quantum = 1) {
    TModulationEnvelopeSnap snap;
    snap.mLength = length;
    snap.mTempoSynced = synced;
    snap.mQuantum = quantum;
    return snap;
  };
  // The large editor's snap. A timeMode of -1 switches time snapping off, so the value cases keep
  // time 10 and step 1. A mode of 0 or more switches it on, with a grid of 50 and three lines to a
  // beat.
  const auto external = [](int32_t divisions, int32_t timeMode = -1) {
    TModulationEnvelopeSnap snap;
    snap.mExternal = true;
    snap.mLength = 4000;
    snap.mSnapValue = true;
    snap.mValueDivisions = divisions;
    snap.mSnapTime = timeMode >= 0;
    snap.mTimeMode = timeMode;
    snap.mGridStep = 50;
    snap.mLinesPerBeat = 3;
    return snap;
  };
  // Times round to the nearest step: 1234 by 20 is 61.7 steps, so 62 * 20 = 1240. A quantum of 64
  // replaces the step of 10, and 100 goes to 128. The last allowed time is the length minus one:
  // 2999 would round to 3000 and stays 2999. Values round to the nearest division: 0.6 * 4 = 2.4
  // gives 2/4, 0.63 * 4 = 2.52 gives 3/4. A line is 256 / 3 = 85 whole units, so 130 goes to 170;
  // by beats of 256 it goes to 256.
  const std::vector<TCase> cases = {
      {"ms below 1000", embedded(999, false), {502, 0.5f}, 5, {500, 0.5f}},
      {"3000 ms", embedded(3000, false), {1234, 0.5f}, 10, {1230, 0.5f}},
      {"5000 ms", embedded(5000, false), {1234, 0.5f}, 20, {1240, 0.5f}},
      {"synced 4 beats", embedded(1024, true), {13, 0.5f}, 8, {16, 0.5f}},
      {"synced short", embedded(512, true), {5, 0.5f}, 4, {4, 0.5f}},
      {"synced long", embedded(4096, true), {23, 0.5f}, 16, {16, 0.5f}},
      {"quantum above the step", embedded(3000, false, 64), {100, 0.5f}, 64, {128, 0.5f}},
      {"inside the length", embedded(3000, false), {2999, 0.5f}, 10, {2999, 0.5f}},
      {"not before the start", embedded(3000, false), {-7, 0.5f}, 10, {0, 0.5f}},
      {"four divisions down", external(4), {10, 0.6f}, 1, {10, 0.5f}},
      {"four divisions up", external(4), {10, 0.63f}, 1, {10, 0.75f}},
      {"no divisions", external(0), {10, 0.63f}, 1, {10, 0.63f}},
      {"negative divisions", external(-3), {10, 0.63f}, 1, {10, 0.63f}},
      {"grid", external(4, kTimeSnapGrid), {130, 0.5f}, 50, {150, 0.5f}},
      {"lines", external(4, kTimeSnapLines), {130, 0.5f}, 85, {170, 0.5f}},
      {"beats", external(4, kTimeSnapBeats), {130, 0.5f}, 256, {256, 0.5f}},
  };
  // The point is copied because the snapping changes it in place. The trace puts the case's name
  // into a failure, which would otherwise show only numbers.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TEnvelopePoint point = c.mPoint;
    int32_t step = 1;
    SnapModulationEnvelopePoint(c.mSnap, point, step);
    EXPECT_EQ(step, c.mStep);
    EXPECT_EQ(point.mTime, c.mSnapped.mTime);
    // Guards the rows with 0 and -3 divisions: dividing by a zero count would give an infinite or
    // undefined value. In both rows the value has to come through unchanged.
    EXPECT_TRUE(std::isfinite(point.mValue));
    EXPECT_FLOAT_EQ(point.mValue, c.mSnapped.mValue);
  }
}

// The release only for the Volume target; the controls and markers
// follow the device: loop markers while looping, sustain while on, and
// none while the device is bypassed.
TEST_F(SampleEnvelopeModulationDeviceViewTest, ControlsAndMarkersFollowTheDevice) {
  // The two devices differ only in their target, so the release box, present for Volume and null
  // for Panning, can depend on nothing else.
  auto* volume = Add<TSampleEnvelopeModulationDevice>(TInstrumentTypes::kVolume);
  auto* panning = Add<TSampleEnvelopeModulationDevice>(TInstrumentTypes::kPanning);
  TSampleEnvelopeModulationDeviceView& view = ShowAs<TSampleEnvelopeModulationDeviceView>(volume);
  EXPECT_NE(view.ReleaseBox(), nullptr);
  EXPECT_EQ(view.Editor().Size(), (TSurfaceSize{384, 68}));
  EXPECT_TRUE(view.LoopMenu().HasSeparatorAfterFirst());
  // Loop and sustain are both switched off so that the marker count starts at 0, whatever a new
  // device holds.
  volume->LoopMode().SetValue(0);
  volume->SustainIsActive().SetValue(false);
  Draw();
  EXPECT_EQ(ShownMarkers(view.Editor()), 0);
  // The graph's own colour where the loop end line will be. It is taken while no marker is shown
  // and serves twice: the pixel must differ from it once the loop is on, and equal it again after
  // the bypass.
  const TColor hidden = LoopEndPixel(view.Editor());
  // Switching the loop on draws its markers at once.
  volume->LoopMode().SetValue(1);
  // The loop brings a start and an end marker, hence 2; sustain adds one more below, hence 3. No
  // Draw() stands between the change and this count, so the view must react to the parameter
  // itself.
  EXPECT_EQ(ShownMarkers(view.Editor()), 2);
  EXPECT_NE(LoopEndPixel(view.Editor()), hidden);
  Click(CentreOf(view.SustainSwitch().OnButton()));
  EXPECT_TRUE(volume->SustainIsActive().Value());
  EXPECT_EQ(ShownMarkers(view.Editor()), 3);
  Screenshot("envelope-volume");
  // Bypassing goes through the device's active parameter and leaves loop and sustain as they were.
  // The switch must still read off and the loop menu and release box be disabled, so the controls
  // show the bypass and not just their own parameter.
  volume->IsActiveParameter()->SetValue(0.0f);
  EXPECT_EQ(LoopEndPixel(view.Editor()), hidden);
  EXPECT_EQ(ShownMarkers(view.Editor()), 0);
  EXPECT_FALSE(view.SustainSwitch().IsOn());
  EXPECT_FALSE(view.LoopMenu().IsEnabled());
  EXPECT_FALSE(view.ReleaseBox()->IsEnabled());
  // The Volume panel leaves the window before the Panning one is shown. The reference to it is not
  // used past this point, because mViews gives up its entry too.
  mpWindowFrame->RemoveChild(&view);
  mViews.clear();
  TSampleEnvelopeModulationDeviceView& other = ShowAs<TSampleEnvelopeModulationDeviceView>(panning);
  EXPECT_EQ(other.ReleaseBox(), nullptr);
}

// Tempo sync switches the read-out from seconds to beats; switching it off
// leaves the snap mode "Grid" alone and takes the preference back from
// Lines or Beats. Bipolar widens the point read-out to -1 .. 1.
TEST_F(SampleEnvelopeModulationDeviceViewTest, ConvertersFollowSyncAndPolarity) {
  auto* device = Add<TSampleEnvelopeModulationDevice>();
  // The device is not synced yet, so 1500 counts milliseconds and the read-out is "1.500 s".
  device->Nodes().LengthObservable().SetValue(1500);
  TSampleEnvelopeModulationDeviceView& view = ShowAs<TSampleEnvelopeModulationDeviceView>(device);
  const TRange<float> lengths{256.0f, 16384.0f};
  EXPECT_EQ(Utf8(view.TimeConverter()->ToString(1500.0f, lengths)), "1.500 s");
  EXPECT_EQ(view.SnapTimeModeNames().Count(), 1);
  // Beats is stored while only "Grid" is on offer, to see that switching sync on leaves the stored
  // mode alone. Only switching sync off takes it back to Grid.
  Prefs().mModulationEnvelopeSnapXMode.SetValue(kTimeSnapBeats);
  device->SetTempoSynced(true);
  // Synced, a beat has 256 parts: 384 = 1 * 256 + 128 reads "1:128 beats".
  EXPECT_EQ(Utf8(view.TimeConverter()->ToString(384.0f, lengths)), "1:128 beats");
  EXPECT_EQ(view.SnapTimeModeNames().Count(), 3);
  EXPECT_EQ(Prefs().mModulationEnvelopeSnapXMode.Value(), kTimeSnapBeats);
  device->SetTempoSynced(false);
  EXPECT_EQ(view.SnapTimeModeNames().Count(), 1);
  EXPECT_EQ(Utf8(view.SnapTimeModeNames()[0]), "Grid");
  EXPECT_EQ(Prefs().mModulationEnvelopeSnapXMode.Value(), kTimeSnapGrid);
  device->Bipolar().SetValue(false);
  // The converter is fetched anew after each change, so the check holds whether the view adjusts
  // its converter or replaces it.
  EXPECT_EQ(view.ValueConverter()->DisplayRange().mMin, 0.0f);
  device->Bipolar().SetValue(true);
  EXPECT_EQ(view.ValueConverter()->DisplayRange().mMin, -1.0f);
  EXPECT_EQ(view.ValueConverter()->DisplayRange().mMax, 1.0f);
}

// Switching sync off leaves "Grid" chosen and takes "Lines" and "Beats",
// which milliseconds do not offer, back to "Grid".
TEST_F(SampleEnvelopeModulationDeviceViewTest, SyncOffTakesTheBeatSnapModesBackToGrid) {
  auto* device = Add<TSampleEnvelopeModulationDevice>();
  TSampleEnvelopeModulationDeviceView& view = ShowAs<TSampleEnvelopeModulationDeviceView>(device);
  // The modes double as indices into the names, with Grid at 0. Sync has to be on before a name is
  // read, because only then are there three; with sync off, index 1 or 2 would lie past the end of
  // the list.
  for (const int mode : {kTimeSnapGrid, kTimeSnapLines, kTimeSnapBeats}) {
    SCOPED_TRACE(mode);
    device->SetTempoSynced(true);
    Prefs().mModulationEnvelopeSnapXMode.SetValue(mode);
    EXPECT_EQ(Utf8(view.SnapTimeModeNames()[mode]),
              std::vector<std::string>({"Grid", "Lines", "Beats"})[size_t(mode)]);
    device->SetTempoSynced(false);
    EXPECT_EQ(Prefs().mModulationEnvelopeSnapXMode.Value(), 0);
  }
}

// The grid: 100 ms, or quarter beats while synced, or a line of an old
// song's ticks (6 ticks a line: 64); the Generate steps by the length. The
// embedded editor's snap hook steps a 3000 ms envelope by 10.
TEST_F(SampleEnvelopeModulationDeviceViewTest, TheGridAndSnappingFollowTheTiming) {
  auto* device = Add<TSampleEnvelopeModulationDevice>();
  device->Nodes().LengthObservable().SetValue(3000);
  // The engine version is set before the view is built, so the editor starts with the new timing
  // and a grid of 100.
  SongData().PlaybackEngineVersion().SetValue(kEngineVersionNewTiming);
  TSampleEnvelopeModulationDeviceView& view = ShowAs<TSampleEnvelopeModulationDeviceView>(device);
  float step = 0.0f;
  float factor = 0.0f;
  view.Editor().TimeGrid(step, factor);
  EXPECT_EQ(factor, 100.0f);
  // The Generate resolution depends on the length: 23 at 3000 here, against 16 at 2000 in the test
  // of pasted envelopes.
  EXPECT_EQ(view.Editor().GenerateResolution(), 23);
  TEnvelopePoint point{1234, 0.4f};
  int32_t snapStep = 1;
  // Calls the hook the editor itself uses, with the device's own envelope. Its length of 3000 and
  // its missing sync give the step of 10, so 1234 goes to 1230 as in the "3000 ms" row of the snap
  // table.
  view.Editor().Callbacks().Snap(&device->Nodes(), point, snapStep);
  EXPECT_EQ(snapStep, 10);
  EXPECT_EQ(point.mTime, 1230);
  device->SetTempoSynced(true);
  view.Editor().TimeGrid(step, factor);
  EXPECT_EQ(factor, 4.0f);
  device->SetTempoSynced(false);
  // One version below the new timing counts in ticks. The ticks per line are set afterwards, since
  // that is the change the view follows. Doubling them from 6 to 12 doubles the factor from 64 to
  // 128.
  SongData().PlaybackEngineVersion().SetValue(kEngineVersionNewTiming - 1);
  SongData().TicksPerLine().SetValue(6);
  view.Editor().TimeGrid(step, factor);
  EXPECT_EQ(factor, 64.0f);
  SongData().TicksPerLine().SetValue(12);
  view.Editor().TimeGrid(step, factor);
  EXPECT_EQ(factor, 128.0f);
}

// The ruler counts seconds, or beats while synced, a colon before the
// milliseconds or 256ths: each label sits at the time it names, and no
// label runs into the next.
TEST_F(SampleEnvelopeModulationDeviceViewTest, TheRulerLabelsSecondsOrBeats) {
  struct TCase {
    bool mSynced;
    int32_t mLength;
    std::vector<std::string> mLabels;
  };
  // The spacing widens with the length so that the labels keep apart: 3000 ms is labelled each 500
  // ms, 9000 ms each 2 s and 120000 ms each 20 s. A label at the very end is left out: 5000 ms
  // stops at "4". Synced, 1000 is 3.9 beats, labelled each half beat up to "3".
  const TCase cases[] = {
      {false, 700, {"0", "0:100", "0:200", "0:300", "0:400", "0:500", "0:600"}},
      {false, 2270, {"0", "0:500", "1", "1:500", "2"}},
      {false, 5000, {"0", "1", "2", "3", "4"}},
      // long envelopes step through 2, 5, 10, 20 s ... instead of 100 s
      {false, 500, {"0", "0:100", "0:200", "0:300", "0:400"}},
      {false, 3000, {"0", "0:500", "1", "1:500", "2", "2:500"}},
      {false, 9000, {"0", "2", "4", "6", "8"}},
      {false, 30000, {"0", "5", "10", "15", "20", "25"}},
      {false, 120000, {"0", "20", "40", "60", "80", "100"}},
      {true, 1000, {"0", "0:128", "1", "1:128", "2", "2:128", "3"}},
      {true, 2270, {"0", "4", "8"}},
      {true, 12340, {"0", "16", "32"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.mSynced ? "synced " : "ms ") << c.mLength);
    auto* device = Add<TSampleEnvelopeModulationDevice>();
    // Switching sync converts the length: switch first.
    device->SetTempoSynced(c.mSynced);
    device->Nodes().LengthObservable().SetValue(c.mLength);
    auto& view = ShowAs<TSampleEnvelopeModulationDeviceView>(device);
    const double unit = c.mSynced ? 256.0 : 1000.0;
    EXPECT_EQ(view.Editor().LineResolution(), int32_t(unit));
    TSingleEnvelopeRackView* rack = view.Editor().Rack(0);
    ASSERT_NE(rack, nullptr);
    // Draws before asking for the ticks, so that the positions belong to the finished layout. The
    // same surface then measures the texts.
    const TMemorySurface& surface = *Draw();
    TList<TEnvelopeGraphSelectionBar::TTick> ticks;
    rack->SelectionBar()->VisibleTicks(surface, ticks);
    std::vector<std::string> texts;
    std::vector<int32_t> xs;
    std::vector<int32_t> widths;
    for (const TEnvelopeGraphSelectionBar::TTick& tick : ticks) {
      // Ticks without a text are bare lines of the ruler; they have no label to compare or to
      // collide.
      if (tick.mText.IsEmpty()) continue;
      texts.push_back(Utf8(tick.mText));
      xs.push_back(tick.mX);
      widths.push_back(surface.TextWidth(tick.mText, TFontRole::kStandard));
    }
    EXPECT_EQ(texts, c.mLabels);
    // With a wrong set of labels the position checks would only add noise. The views still have to
    // go before the next case, which the continue would otherwise skip.
    if (texts.size() != c.mLabels.size()) {
      DropShownViews();
      continue;
    }
    // Zoom is time per pixel, so a time divided by it is a distance in pixels.
    const double zoom = rack->TimeConverter()->Zoom();
    for (size_t i = 0; i < texts.size(); ++i) {
      int whole = 0;
      int rest = 0;
      // Reads a label back into a time: "1:500" gives 1 * 1000 + 500 = 1500 ms and "0:128" gives
      // 128 while synced. A label without a colon, such as "2", fills only the first number and
      // rest keeps its 0.
      std::sscanf(texts[i].c_str(), "%d:%d", &whole, &rest);
      const double time = whole * unit + rest;
      // Measured from the first label, "0", so the ruler's own offset drops out. One pixel of
      // tolerance covers rounding to whole pixels.
      EXPECT_NEAR(xs[i] - xs[0], time / zoom, 1.0) << texts[i];
      if (i + 1 < texts.size()) {
        EXPECT_LT(xs[i] + widths[i], xs[i + 1])
            << texts[i] << " runs into " << texts[i + 1];
      }
    }
    if (c.mLength == 2270) Screenshot(c.mSynced ? "ruler-beats-2270" : "ruler-ms-2270");
    if (!c.mSynced && c.mLength >= 9000) Screenshot("ruler-ms-" + std::to_string(c.mLength));
    DropShownViews();
  }
}

// The toolbar's length box reads the envelope's last position in the
// device's units: its converter maps over the editor's length range, which
// must be the device's (the editor's default read 2.27 s as "6.210 s").
TEST_F(SampleEnvelopeModulationDeviceViewTest, TheLengthBoxShowsTheDevicesUnits) {
  auto* device = Add<TSampleEnvelopeModulationDevice>();
  device->Nodes().LengthObservable().SetValue(2270);
  auto& view = ShowAs<TSampleEnvelopeModulationDeviceView>(device);
  TValueBox<float>& length = *view.Toolbar().LengthBox();
  // Positions count from 0, so the last one of a 2270 ms envelope is 2269 and the box reads "2.269
  // s".
  EXPECT_EQ(Utf8(length.Text()), "2.269 s");
  EXPECT_EQ(view.Editor().LengthRange().mMin, 256);
  EXPECT_EQ(view.Editor().LengthRange().mMax, 16384);
  // The stepper and the combined device bring ranges of their own, 1 to 256 and 7 to 1201, which
  // shows that the range comes from the device shown and is not a constant of the editor.
  auto* stepper = Add<TSampleStepperModulationDevice>();
  stepper->Nodes().LengthObservable().SetValue(16);
  auto& steps = ShowAs<TSampleStepperModulationDeviceView>(stepper);
  EXPECT_EQ(steps.Editor().LengthRange().mMin, 1);
  EXPECT_EQ(steps.Editor().LengthRange().mMax, 256);
  auto* combined = Add<TSampleCompatibilityModulationDevice>();
  auto& old = ShowAs<TSampleCompatibilityModulationDeviceView>(combined);
  EXPECT_EQ(old.Editor()->LengthRange().mMin, 7);
  EXPECT_EQ(old.Editor()->LengthRange().mMax, 1201);
}

// Old songs count plain ticks and the stepper plain steps; sync switches
// between seconds and beats.
TEST_F(SampleEnvelopeModulationDeviceViewTest, TheRulerUnitFollowsSyncAndTiming) {
  auto* device = Add<TSampleEnvelopeModulationDevice>();
  SongData().PlaybackEngineVersion().SetValue(kEngineVersionNewTiming);
  auto& view = ShowAs<TSampleEnvelopeModulationDeviceView>(device);
  EXPECT_EQ(view.Editor().LineResolution(), 1000);
  device->SetTempoSynced(true);
  EXPECT_EQ(view.Editor().LineResolution(), 256);
  device->SetTempoSynced(false);
  EXPECT_EQ(view.Editor().LineResolution(), 1000);
  // The view hears the ticks per line, not the version.
  SongData().PlaybackEngineVersion().SetValue(kEngineVersionNewTiming - 1);
  // This write makes the view look at the timing again; it then finds the older version and counts
  // single ticks, a resolution of 1.
  SongData().TicksPerLine().SetValue(6);
  EXPECT_EQ(view.Editor().LineResolution(), 1);
  auto* stepper = Add<TSampleStepperModulationDevice>();
  EXPECT_EQ(ShowAs<TSampleStepperModulationDeviceView>(stepper).Editor().LineResolution(), 1);
}

// A pasted envelope without points changes nothing; a bipolar one keeps a
// unipolar device unipolar and is one undo step "Change Envelope".
TEST_F(SampleEnvelopeModulationDeviceViewTest, AppliedEnvelopesKeepThePolarity) {
  auto* device = Add<TSampleEnvelopeModulationDevice>();
  // Both the device's switch and the envelope's own polarity are set to unipolar, so the bipolar
  // envelope pasted below differs from each of them.
  device->Bipolar().SetValue(false);
  TEnvelope& nodes = device->Nodes();
  nodes.PolarityObservable().SetEnumValue(TEnvelope::kUnipolar);
  auto& view = ShowAs<TSampleEnvelopeModulationDeviceView>(device);
  // Building the device has filled the undo history; it is cleared so that Steps() counts only
  // what ApplyEnvelope does.
  mpSong->ClearUndoHistory();
  const int points = nodes.PointCount();
  const TPtr<TEnvelope> empty(new TEnvelope());
  // The envelope's points are removed explicitly, so the count being zero does not rest on what a
  // new envelope starts with.
  RemoveAllEnvelopePoints(*empty);
  Gesture([&] { view.ApplyEnvelope(*empty); });
  EXPECT_EQ(nodes.PointCount(), points);
  EXPECT_EQ(Steps(), 0);
  const TPtr<TEnvelope> pasted(new TEnvelope());
  RemoveAllEnvelopePoints(*pasted);
  pasted->LengthObservable().SetValue(2000);
  pasted->AddPoint(0, 0.0f);
  pasted->AddPoint(500, 1.0f);
  pasted->PolarityObservable().SetEnumValue(TEnvelope::kBipolar);
  Gesture([&] { view.ApplyEnvelope(*pasted); });
  // Points and length come from the pasted envelope while the polarity stays the device's, so the
  // paste is not a plain copy of the whole envelope.
  EXPECT_EQ(nodes.PointCount(), 2);
  EXPECT_EQ(nodes.Length(), 2000);
  EXPECT_EQ(nodes.Polarity(), TEnvelope::kUnipolar);
  EXPECT_EQ(VelmoraTest::LastStepName(*mpSong), "Change Envelope");
  float step = 0.0f;
  float factor = 0.0f;
  view.Editor().TimeGrid(step, factor);
  EXPECT_EQ(view.Editor().GenerateResolution(), 16);
}

}  // namespace

}  // namespace velmora

namespace velmora {

namespace {

using VelmoraTest::Utf8;

class ModulationEditorTitleTest : public ModulationViewsTest::ModulationDeviceViewsFixture {};

// The large editor's titles: the set's name or its number, then the
// device's target; a device outside a set shows the target alone.
TEST_F(ModulationEditorTitleTest, TitlesNameTheSetAndTheTarget) {
  // Appends sets until index 10 exists, the first one whose number, 11, needs a hexadecimal digit
  // in the title.
  while (Samples().ModulationSetCount() < 11) {
    Samples().InsertModulationSet(Samples().ModulationSetCount());
  }
  // An empty name makes the title fall back to the number: the index plus one as two hexadecimal
  // digits, so index 0 gives "Set 01" and index 10 gives "Set 0B". Set 1 is named to check the
  // other path.
  Set().SetName(TString());
  Samples().ModulationSet(10)->SetName(TString());
  Samples().ModulationSet(1)->SetName(TString(u"Bass"));
  struct TCase {
    int mSet;
    int mTarget;
    const char* mEnvelope;
    const char* mStepper;
  };
  for (const TCase& c : {TCase{0, TInstrumentTypes::kVolume, "Set 01 > Volume Envelope",
                               "Set 01 > Volume Stepper"},
                         TCase{10, TInstrumentTypes::kPanning, "Set 0B > Panning Envelope",
                               "Set 0B > Panning Stepper"},
                         TCase{1, TInstrumentTypes::kPitch, "Bass > Pitch Envelope",
                               "Bass > Pitch Stepper"},
                         TCase{1, TInstrumentTypes::kCutoff, "Bass > Filter Cutoff Envelope",
                               "Bass > Filter Cutoff Stepper"},
                         TCase{1, TInstrumentTypes::kResonance,
                               "Bass > Filter Resonance Envelope",
                               "Bass > Filter Resonance Stepper"},
                         TCase{1, TInstrumentTypes::kDrive, "Bass > Filter Drive Envelope",
                               "Bass > Filter Drive Stepper"},
                         TCase{-1, TInstrumentTypes::kVolume, " > Volume Envelope",
                               " > Volume Stepper"}}) {
    SCOPED_TRACE(c.mEnvelope);
    TPtr<TSampleEnvelopeModulationDevice> envelope(new TSampleEnvelopeModulationDevice());
    TPtr<TSampleStepperModulationDevice> stepper(new TSampleStepperModulationDevice());
    // A set index of -1 keeps the devices outside any set, so the target is written directly. The
    // set's part of the title is then empty while the separator stays: " > Volume Envelope".
    if (c.mSet >= 0) {
      Samples().ModulationSet(c.mSet)->InsertDeviceForTarget(envelope.Get(), c.mTarget);
      Samples().ModulationSet(c.mSet)->InsertDeviceForTarget(stepper.Get(), c.mTarget);
    } else {
      envelope->SetTarget(c.mTarget);
      stepper->SetTarget(c.mTarget);
    }
    // The views are built but not added to the window: the title comes from the device and its set
    // and needs no layout or drawing.
    const TPtr<TSampleEnvelopeModulationDeviceView> envelopeView(
        new TSampleEnvelopeModulationDeviceView(envelope.Get()));
    const TPtr<TSampleStepperModulationDeviceView> stepperView(
        new TSampleStepperModulationDeviceView(stepper.Get()));
    EXPECT_EQ(Utf8(envelopeView->ExternalEditorTitle()), c.mEnvelope);
    EXPECT_EQ(Utf8(stepperView->ExternalEditorTitle()), c.mStepper);
  }
  // The combined device knows no Drive: the set's name alone.
  auto* combined = Add<TSampleCompatibilityModulationDevice>(TInstrumentTypes::kDrive);
  const TPtr<TSampleCompatibilityModulationDeviceView> view(
      new TSampleCompatibilityModulationDeviceView(combined));
  EXPECT_EQ(Utf8(view->ExternalEditorTitle()), "Set 01");
}

}  // namespace

}  // namespace velmora

