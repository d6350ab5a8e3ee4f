/*
 * Checks the front and post views of a track mixer device against a small song: mapping names,
 * routing, name and colour, mastering switches, groove, meters and presets. The fixture builds the
 * song and shows a view per mixer; a test then acts through the controls or on the model and reads
 * the other side. Edits that must be undoable run inside Gesture, and one Undo must then bring
 * back the old value. Some state reaches the controls with a draw or a refresh pass, so those
 * calls stand between a change and its check.
 */
#include "editors/plugin_views/TrackMixerDeviceViews.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_io/AudioIO.h"
#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "editors/plugin_views/MasterMeterViews.h"
#include "editors/plugin_views/MixerVolumeSlider.h"
#include "editors/plugin_views/MixerViewsTestSupport.h"
#include "editors/plugin_views/PluginViewsModule.h"
#include "editors/small_views/MixerVolumeMeter.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/TestPluginInstance.h"
#include "gui/support/GoldenImage.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/widgets/ColorPicker.h"
#include "gui/widgets/DeviceSlider.h"
#include "gui/widgets/ValueBox.h"
#include "hosting/editors/PluginEditorGuiServices.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/instrument/InstrumentModel.h"
#include "model/song/FakeEngine.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"
#include "document/undo/UndoChain.h"
#include "gui/platform/surface/MemorySurface.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Gesture;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The mapping name of the frame over a control, "" for none.
std::string FrameName(const TControl& control) {
  // The cast gives null both for a control without an overlay and for an overlay of another class,
  // so either case ends as the empty name.
  const auto* frame = dynamic_cast<const TMidiMappingFrame*>(control.OverlayView().Get());
  return frame ? Utf8(frame->MappingName()) : std::string();
}

// The second name of the same frame. The state switch carries two mappings, the toggle one first
// and the set one second; this reads the latter, again "" when no mapping frame is there.
std::string FrameSecondName(const TControl& control) {
  const auto* frame = dynamic_cast<const TMidiMappingFrame*>(control.OverlayView().Get());
  return frame ? Utf8(frame->SecondName()) : std::string();
}

// A song of the tracks A, B (inside G2 inside G1), the groups G2 and G1,
// the master and two sends; the mixers' views in a 900 x 400 window.
class TrackMixerDeviceViewsTest : public MixerViewsTest::TMixerViewsFixture {
 protected:
  // The instance's song view preferences: those its start made once file
  // handling registered them, else a set of the test's own.
  struct TPrefsScope {
    // Declared before mPrefs because members are initialized in that order: the question whether
    // an instance exists must be answered before Create makes one. Swapped, the scope would read
    // the flag too early and could not tell its own set from an existing one.
    const bool mOwned = TVelmoraSongViewsPrefs::Instance() == nullptr;
    TVelmoraSongViewsPrefs& mPrefs =
        mOwned ? *TVelmoraSongViewsPrefs::Create(false) : *TVelmoraSongViewsPrefs::Instance();
    ~TPrefsScope() {
      // An instance that was there before the scope stays, since other code of the process may
      // still use it; a set made here goes with the scope.
      if (mOwned) TVelmoraSongViewsPrefs::Destroy();
    }
  };
  // Indices of the finished song, usable once the constructor has inserted both groups. A group
  // stands behind its members, so G2 follows B and the outer G1 follows G2.
  enum : int { kA = 0, kB = 1, kG2 = 2, kG1 = 3, kMaster = 4, kSend1 = 5, kSend2 = 6 };

  TrackMixerDeviceViewsTest() : TMixerViewsFixture(900, 400) {
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfTracks(2, 3);
    // Inserting at 2 and then at 3 puts each group directly in front of the master, which moves
    // from 2 to 4 and takes the sends to 5 and 6. The order of the two inserts is what makes the
    // enum true.
    mpSong->InsertGroupTrack(kG2, false);
    mpSong->InsertGroupTrack(kG1, false);
    Track(kG2).SetName(Text("G2"));
    Track(kG1).SetName(Text("G1"));
    // Levels count the enclosing groups: B at 2 lies in G2 at 1, which lies in G1, left at the
    // outermost level. The routing test relies on B having two groups around it.
    Track(kB).SetGroupNestingLevel(2);
    Track(kG2).SetGroupNestingLevel(1);
    // Drops the steps of the setup, so that Undo and CanUndo in a test speak about the test's own
    // edits.
    mpSong->ClearUndoHistory();
  }
  TSequencerTrack& Track(int index) const {
    // A cast to a reference throws for a wrong type instead of giving null, so a mistaken index
    // ends the test here.
    return dynamic_cast<TSequencerTrack&>(*mpSong->Track(index));
  }
  TTrackMixerDevice* Mixer(int index) const {
    // The mixer is the first device of a track's chain. It is fetched anew by index, so after a
    // move the same index can give another track's mixer.
    return dynamic_cast<TTrackMixerDevice*>(Track(index).TrackDeviceChain()->Device(0));
  }
  TPtr<TTrackMixerDeviceView> Front(int index) {
    return Show<TTrackMixerDeviceView>(NewTrackMixerDeviceView(Mixer(index)));
  }
  TPtr<TTrackMixerPostDeviceView> Post(int index) {
    return Show<TTrackMixerPostDeviceView>(NewTrackMixerPostDeviceView(Mixer(index)));
  }
};

// Runs without a song or a view: the function gets kind, index, master index and both limits as
// plain numbers. A track's number is its index plus 1, a send's is its index minus the master's,
// so 71 - 70 gives #01 and 102 - 70 gives #32.
TEST(TrackMixerMappingNamesTest, NumbersTracksAndSendsWithinTheMappersLimits) {
  struct TCase {
    int mKind;
    int mIndex;
    bool mPreFrames;
    std::string mStateToggle;
    std::string mStateSet;
    std::string mWidth;
    std::string mPostVolume;
  };
  // Shorter names for the two kinds used repeatedly below; as constants they also fit the table's
  // braces without narrowing.
  constexpr int kSequencer = TSequencerTrack::kSequencer;
  constexpr int kSend = TSequencerTrack::kSend;
  // 70 sequencer tracks: the master at 70, the first send at 71.
  const TCase cases[] = {
      {kSequencer, 0, true, "Track Muting:Mute/Unmute:Track XX [Toggle]:Track #01 [Toggle]",
       "Track Muting:Mute/Unmute:Track XX [Set]:Track #01 [Set]",
       "Track Levels:Width:Track XX:Track #01 [Set]",
       "Track Levels:Volume:Track XX (Post):Track #01 [Set]"},
      {TSequencerTrack::kGroup, 63, true,
       "Track Muting:Mute/Unmute:Track XX [Toggle]:Track #64 [Toggle]",
       "Track Muting:Mute/Unmute:Track XX [Set]:Track #64 [Set]",
       "Track Levels:Width:Track XX:Track #64 [Set]",
       "Track Levels:Volume:Track XX (Post):Track #64 [Set]"},
      {kSequencer, 64, false, "", "", "", "Track Levels:Volume:Track XX (Post):Track #65 [Set]"},
      {TSequencerTrack::kMaster, 70, true, "", "", "Track Levels:Width:Master Track [Set]",
       "Track Levels:Volume:Master Track (Post) [Set]"},
      {kSend, 71, true,
       "Track Muting:Mute/Unmute:Send Track XX [Toggle]:Send Track #01 [Toggle]",
       "Track Muting:Mute/Unmute:Send Track XX [Set]:Send Track #01 [Set]",
       "Track Levels:Width:Send Track XX:Send Track #01 [Set]",
       "Track Levels:Volume:Send Track XX (Post):Send Track #01 [Set]"},
      {kSend, 102, true,
       "Track Muting:Mute/Unmute:Send Track XX [Toggle]:Send Track #32 [Toggle]",
       "Track Muting:Mute/Unmute:Send Track XX [Set]:Send Track #32 [Set]",
       "Track Levels:Width:Send Track XX:Send Track #32 [Set]",
       "Track Levels:Volume:Send Track XX (Post):Send Track #32 [Set]"},
      {kSend, 103, false, "", "", "",
       "Track Levels:Volume:Send Track XX (Post):Send Track #33 [Set]"},
  };
  for (const TCase& c : cases) {
    // Adds the index to a failure's message, since the checks below look alike for each row.
    SCOPED_TRACE(c.mIndex);
    // The limits 64 and 32 are inclusive: index 63 is #64 and has its pre frames, index 64 is #65
    // and loses them. The post volume keeps its name past the limit, and the same happens to sends
    // between #32 and #33.
    const TTrackMixerMappingNames names = TrackMixerMappingNames(c.mKind, c.mIndex, 70, 64, 32);
    // The flag and the state names are separate rules: the master has pre frames, yet its two
    // state names are empty because it has no mute mapping.
    EXPECT_EQ(names.mPreFrames, c.mPreFrames);
    EXPECT_EQ(Utf8(names.mStateToggle), c.mStateToggle);
    EXPECT_EQ(Utf8(names.mStateSet), c.mStateSet);
    EXPECT_EQ(Utf8(names.mWidth), c.mWidth);
    EXPECT_EQ(Utf8(names.mPostVolume), c.mPostVolume);
  }
  // The pre names of the panning and volume and the post panning.
  const TTrackMixerMappingNames first = TrackMixerMappingNames(kSequencer, 0, 70, 64, 32);
  EXPECT_EQ(Utf8(first.mPanning), "Track Levels:Panning:Track XX (Pre):Track #01 [Set]");
  EXPECT_EQ(Utf8(first.mVolume), "Track Levels:Volume:Track XX (Pre):Track #01 [Set]");
  EXPECT_EQ(Utf8(first.mPostPanning), "Track Levels:Panning:Track XX (Post):Track #01 [Set]");
  const TTrackMixerMappingNames master =
      TrackMixerMappingNames(TSequencerTrack::kMaster, 70, 70, 64, 32);
  // The master's names carry no number and no "XX" part, just the fixed title.
  EXPECT_EQ(Utf8(master.mPanning), "Track Levels:Panning:Master Track (Pre) [Set]");
  EXPECT_EQ(Utf8(master.mVolume), "Track Levels:Volume:Master Track (Pre) [Set]");
  EXPECT_EQ(Utf8(master.mPostPanning), "Track Levels:Panning:Master Track (Post) [Set]");
  const TTrackMixerMappingNames send = TrackMixerMappingNames(kSend, 71, 70, 64, 32);
  EXPECT_EQ(Utf8(send.mPanning), "Track Levels:Panning:Send Track XX (Pre):Send Track #01 [Set]");
}

TEST_F(TrackMixerDeviceViewsTest, ControlsCarryTheTracksMappingNamesAndFollowMoves) {
  const TPtr<TTrackMixerDeviceView> front = Front(kA);
  const TPtr<TTrackMixerPostDeviceView> post = Post(kA);
  EXPECT_EQ(FrameName(front->StateSwitch()),
            "Track Muting:Mute/Unmute:Track XX [Toggle]:Track #01 [Toggle]");
  EXPECT_EQ(FrameSecondName(front->StateSwitch()),
            "Track Muting:Mute/Unmute:Track XX [Set]:Track #01 [Set]");
  EXPECT_EQ(FrameName(front->PanningSlider()),
            "Track Levels:Panning:Track XX (Pre):Track #01 [Set]");
  EXPECT_EQ(FrameName(front->VolumeSlider()), "Track Levels:Volume:Track XX (Pre):Track #01 [Set]");
  EXPECT_EQ(FrameName(front->WidthSlider()), "Track Levels:Width:Track XX:Track #01 [Set]");
  EXPECT_EQ(FrameName(post->PostPanningField()),
            "Track Levels:Panning:Track XX (Post):Track #01 [Set]");
  // A move renumbers at once, before any paint.
  TSequencerTrack* moved = &Track(kA);
  // The target 2 is counted before the move: A leaves 0, B slides down to 0 and A ends at 1, so
  // its names go from #01 to #02. The pointer was taken beforehand because it stays with A, while
  // Track(kA) would now give the track at index 0.
  ASSERT_NE(mpSong->MoveTrack(kA, kB + 1, kJoinGroupBefore), 0);
  ASSERT_EQ(moved->TrackIndex(), 1);
  EXPECT_EQ(FrameName(front->VolumeSlider()), "Track Levels:Volume:Track XX (Pre):Track #02 [Set]");
  EXPECT_EQ(FrameName(post->PostVolumeField()),
            "Track Levels:Volume:Track XX (Post):Track #02 [Set]");

  // The first send is "01" in both views.
  const TPtr<TTrackMixerDeviceView> send = Front(kSend1);
  EXPECT_EQ(FrameName(send->WidthSlider()), "Track Levels:Width:Send Track XX:Send Track #01 [Set]");
  // The post view of the second send: its index 6 minus the master's 4 gives #02.
  EXPECT_EQ(FrameName(Post(kSend2)->PostVolumeField()),
            "Track Levels:Volume:Send Track XX (Post):Send Track #02 [Set]");
}

TEST_F(TrackMixerDeviceViewsTest, TheKindDecidesStateSwitchAndDelay) {
  struct TCase {
    int mIndex;
    bool mStateEnabled;
    bool mStateFrame;
    bool mDelay;
  };
  const TCase cases[] = {{kA, true, true, true},
                         {kG1, true, true, false},
                         {kMaster, false, false, false},
                         {kSend1, true, true, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mIndex);
    // A fresh view per row, so the constructor's choice for that kind is what gets checked and
    // nothing is carried over from the row before.
    const TPtr<TTrackMixerDeviceView> view = Front(c.mIndex);
    EXPECT_EQ(view->OwnerTrack(), &Track(c.mIndex));
    EXPECT_EQ(view->StateSwitch().IsEnabled(), c.mStateEnabled);
    EXPECT_EQ(!FrameName(view->StateSwitch()).empty(), c.mStateFrame);
    // Of the four kinds tried, the sequencer track is the one with a delay box; elsewhere the
    // getter gives null, so callers must test it.
    EXPECT_EQ(view->DelayBox() != nullptr, c.mDelay);
    EXPECT_FALSE(view->HasFrameControls());
    EXPECT_FALSE(view->CanMinimize());
    EXPECT_EQ(Utf8(view->DeviceDisplayName()), "");
  }
  // A click mutes (the song keeps no steps of track states); the delay box
  // spans -100 .. 100 ms.
  const TPtr<TTrackMixerDeviceView> view = Front(kA);
  // The button's index is the state's number: button 2 sets state 2. The draw that follows brings
  // the new state into the button's look, which is read right after it.
  ClickCentre(*view->StateSwitch().ButtonAt(2));
  EXPECT_EQ(int(Track(kA).State()), 2);
  mRig.Draw(mpWindow.Get());
  EXPECT_EQ(view->StateSwitch().ButtonAt(2)->RestState(), int32_t(TSkin::kButtonLookDown));
  const TRange<float> range = view->DelayBox()->Range();
  EXPECT_EQ(range.mMin, -100.0f);
  EXPECT_EQ(range.mMax, 100.0f);
}

TEST_F(TrackMixerDeviceViewsTest, RoutingListsTheEnclosingGroupsFirst) {
  const TPtr<TTrackMixerDeviceView> view = Front(kB);
  TPopUpMenu& popup = view->RoutingPopup();
  std::vector<std::string> entries;
  for (const TString& name : popup.Names()) entries.push_back(Utf8(name));
  EXPECT_EQ(entries, (std::vector<std::string>{"G1", "G2", "Master", "Output 1 + 2",
                                               "Output 3 + 4"}));
  Track(kB).SetTrackRouting(0);
  mRig.Draw(mpWindow.Get());
  // The selection is the routing shifted by the number of enclosing groups, here 2: routing 0, the
  // master, is entry 2, routing 1 is entry 3 and routing -2 is entry 0. A track in fewer groups
  // would have another shift.
  EXPECT_EQ(popup.SelectedIndex(), 2);
  // The first output is routing 1; the outer group -2. One step each.
  EXPECT_FALSE(Gesture(*mpSong, [&] { popup.SelectIndex(3); }).empty());
  EXPECT_EQ(Track(kB).TrackRouting(), 1);
  EXPECT_FALSE(Gesture(*mpSong, [&] { popup.SelectIndex(0); }).empty());
  EXPECT_EQ(Track(kB).TrackRouting(), -2);
  // One Undo goes back to 1 and not to 0, which proves that the two selections were recorded as
  // two separate steps.
  mpSong->Undo();
  EXPECT_EQ(Track(kB).TrackRouting(), 1);
  // A renamed group and a new audio device rename the entries.
  Track(kG1).SetName(Text("Drums"));
  mEngine.mOutputPairs = 3;
  // No draw follows, so the entries must be rebuilt within the notification. Two groups, the
  // master and three output pairs make the six entries checked next.
  TAudioIO::Instance()->DeviceChangeObservable().NotifyAfterChange();
  ASSERT_EQ(popup.EntryCount(), 6);
  EXPECT_EQ(Utf8(popup.Names()[0]), "Drums");
  EXPECT_EQ(Utf8(popup.Names()[5]), "Output 5 + 6");
}

TEST_F(TrackMixerDeviceViewsTest, NameAndColourAreOneStepEach) {
  const TPtr<TTrackMixerDeviceView> view = Front(kA);
  const std::string before = Utf8(Track(kA).Name());
  EXPECT_EQ(Utf8(view->NameField().Text()), before);
  // Begin, text and end form one gesture, as when a user types and leaves the field. The name is
  // cut after 27 characters, in the middle of "twenty", and a single Undo has to bring back the
  // former name.
  EXPECT_FALSE(Gesture(*mpSong, [&] {
                 view->NameField().BeginEditing();
                 view->NameField().SetText(Text("A track name longer than twenty-seven"));
                 view->NameField().EndEditing();
               }).empty());
  EXPECT_EQ(Utf8(Track(kA).Name()), "A track name longer than tw");
  mpSong->Undo();
  EXPECT_EQ(Utf8(Track(kA).Name()), before);
  EXPECT_EQ(Utf8(view->ColorPicker().ToolTipText()), "Configure the track's color.");
  const TColor red{200, 10, 10};
  EXPECT_FALSE(Gesture(*mpSong, [&] { view->SetTrackColor(red); }).empty());
  EXPECT_EQ(Track(kA).Color(), red);
}

// The colour button opens the picker on the theme's sixteen track colours.
// A swatch click or a pad drag colours the track as one undo step each; a
// right click saves the track's colour into the theme, no song step;
// closing the window unused changes nothing.
TEST_F(TrackMixerDeviceViewsTest, TheColourPickerOffersTheThemesTrackColours) {
  TSkinColors& theme = *TSkinColors::Instance();
  TColorPickerSwatch* trackColors = theme.TrackColors();
  // Kept by value, as trackColors points into the live theme. Entry 5 is the swatch the right
  // click at the end overwrites.
  const TColor savedThemeColour = trackColors[5].Value();
  // The theme outlives the test, also a failed one.
  const TScopeExit restoreTheme(
      [trackColors, savedThemeColour] { trackColors[5].SetValue(savedThemeColour); });
  mpWindow->SetDocumentRoot(mpSong.Get());
  const TPtr<TTrackMixerDeviceView> view = Front(kA);
  const TColor before = Track(kA).Color();
  // The count before the picker is touched. Comparing with it, instead of with zero, lets the
  // unused opening be checked whatever steps exist by then.
  const int steps = mpSong->UndoChain()->Count();
  // Takes the window as an argument because the picker is a window of its own beside mpWindow. The
  // move comes first so that the pointer is over the target when the button goes down.
  const auto click = [](TWindow* window, const TView& target, bool right) {
    const TPoint at = ViewsTest::CentreOf(target);
    ViewTest::TViewRig::Mouse(kMouseMove, window, false, at);
    ViewTest::TViewRig::Mouse(right ? kMouseRightDown : kMouseLeftDown, window, false, at);
    ViewTest::TViewRig::Mouse(right ? kMouseRightUp : kMouseLeftUp, window, false, at);
  };
  // EXPECT is used inside because ASSERT returns without a value and cannot stand in a lambda that
  // returns a pointer. The callers therefore assert the result themselves before they use it.
  const auto open = [&] {
    click(mpWindow.Get(), view->ColorPicker(), false);
    TColorPickerWindow* window = view->ColorPicker().PickerWindow();
    EXPECT_NE(window, nullptr);
    return window;
  };

  // Opened and closed unused: no change, no step.
  TPtr<TColorPickerWindow> picker(open());
  ASSERT_TRUE(picker);
  // Closes the window while the smart pointer still holds the object; the next open gives the
  // picker used for the rest of the test.
  picker->Destroy();
  EXPECT_EQ(Track(kA).Color(), before);
  EXPECT_EQ(mpSong->UndoChain()->Count(), steps);

  // The swatches show the theme's track colours (sampled).
  picker = open();
  ASSERT_TRUE(picker);
  // The reference is good as long as picker holds this window, so the picker must not be
  // reassigned before the last click below.
  TColorPickerMainFrameView& frame = *picker->PickerFrame();
  const TMemorySurface* surface = mRig.Draw(picker.Get());
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "plexa-views-screenshots", "track-colour-picker").empty());
  // Reads the drawn pixel at each swatch's centre, which stays clear of borders, and compares it
  // with the theme's entry of the same index. A failure prints that index.
  for (int i = 0; i < kColorPickerSwatchCount; ++i) {
    EXPECT_EQ(surface->UnpackColor(surface->PackedPixel(ViewsTest::CentreOf(frame.Swatch(i)))),
              trackColors[i].Value())
        << i;
  }

  // A swatch: the track takes its colour as one step.
  const TColor swatch = trackColors[3].Value();
  // Guards the meaning of the click: with equal colours the track would look right even if nothing
  // had happened.
  ASSERT_NE(swatch, before);
  // After clearing, the count is exactly the steps of the click, so 1 can be expected without
  // knowing the history.
  mpSong->ClearUndoHistory();
  click(picker.Get(), frame.Swatch(3), false);
  EXPECT_EQ(Track(kA).Color(), swatch);
  EXPECT_EQ(mpSong->UndoChain()->Count(), 1);
  mpSong->Undo();
  EXPECT_EQ(Track(kA).Color(), before);
  // The paint pass brings the undone colour to the picker.
  mRig.Draw(mpWindow.Get());

  // A drag over the pad: many colours, one step.
  const TRect pad = frame.Pad().AbsoluteRect();
  mpSong->ClearUndoHistory();
  ViewTest::TViewRig::Mouse(kMouseMove, picker.Get(), false, TPoint{pad.mX + 10, pad.mY + 10});
  ViewTest::TViewRig::Mouse(kMouseLeftDown, picker.Get(), false, TPoint{pad.mX + 10, pad.mY + 10});
  std::vector<TColor> dragged;
  // Four moves of 15 by 10 pixels go from (25, 20) to (70, 50) inside the pad. The colour is read
  // after each one, so it is seen while the button is still down.
  for (int step = 1; step <= 4; ++step) {
    ViewTest::TViewRig::Mouse(kMouseMove, picker.Get(), false,
                              TPoint{pad.mX + 10 + 15 * step, pad.mY + 10 + 10 * step});
    dragged.push_back(Track(kA).Color());
  }
  // Released at the last move's point, so the release itself brings no new colour.
  ViewTest::TViewRig::Mouse(kMouseLeftUp, picker.Get(), false, TPoint{pad.mX + 70, pad.mY + 50});
  // Different colours within one drag show that the track follows the pad live; the count of 1
  // then shows that these changes were joined into one step.
  EXPECT_NE(dragged.front(), dragged.back());
  EXPECT_EQ(mpSong->UndoChain()->Count(), 1);
  mpSong->Undo();
  EXPECT_EQ(Track(kA).Color(), before);
  mRig.Draw(mpWindow.Get());

  // A right click saves the track's colour into the theme; the song keeps
  // its colours and records nothing.
  mpSong->ClearUndoHistory();
  // Swatch 5 is the entry saved at the top. The track is back at its first colour after the undo,
  // so that colour is what must arrive in the theme.
  click(picker.Get(), frame.Swatch(5), true);
  EXPECT_EQ(trackColors[5].Value(), before);
  EXPECT_EQ(Track(kA).Color(), before);
  EXPECT_EQ(mpSong->UndoChain()->Count(), 0);
  picker->Destroy();
}

TEST_F(TrackMixerDeviceViewsTest, TheMastersPostViewShowsMasteringAndGroove) {
  const TPtr<TTrackMixerPostDeviceView> view = Post(kMaster);
  ASSERT_NE(view->PeakView(), nullptr);
  ASSERT_NE(view->ClipView(), nullptr);
  const char* tips[] = {"Apply a soft DC removal filter to the master signal.",
                        "Shape instead of clipping at the maximum level.",
                        "Auto adjust (lower) the master volume to avoid clipping."};
  const char* captions[] = {"DC Filter", "Soft Clipping", "Auto Gain"};
  auto* master = dynamic_cast<TMasterTrackMixerDevice*>(Mixer(kMaster));
  // Parallel to the tips and captions above: index i means the same switch in the three arrays and
  // in MasteringSwitch, so an insertion has to be made in each of them.
  TObservableBaseType<bool>* values[] = {&master->mAutoDcCorrection, &master->mSoftClipping,
                                         &master->mAutoGain};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TSwitchButtonViewPair<bool>& pair = *view->MasteringSwitch(i);
    EXPECT_EQ(Utf8(pair.ToolTipText()), tips[i]);
    EXPECT_EQ(Utf8(pair.Label().FullText()), captions[i]);
    // Read first instead of assuming a default, so the check is that a click flips the value and
    // Undo flips it back.
    const bool was = values[i]->Value();
    EXPECT_FALSE(Gesture(*mpSong, [&] {
                   ClickCentre(pair.Switch());
                 }).empty());
    EXPECT_NE(values[i]->Value(), was);
    mpSong->Undo();
    EXPECT_EQ(values[i]->Value(), was);
  }
  EXPECT_EQ(Utf8(view->PeakView()->ToolTipText()),
            "Shows the max, unclipped peak values. Click to reset.");
  EXPECT_EQ(Utf8(view->ClipView()->ToolTipText()), "Click to reset.");
  EXPECT_EQ(FrameName(view->PostVolumeField()), "Track Levels:Volume:Master Track (Post) [Set]");

  // The groove's sliders follow the song's switch.
  TGlobalSongData& data = *mpSong->GlobalSongData();
  data.ShuffleIsActive().SetValue(false);
  // The switch was set in the model, not by a click, so a draw lets the view take it over before
  // the sliders are asked.
  mRig.Draw(mpWindow.Get());
  for (int i = 0; i < TTrackMixerPostDeviceView::kGrooveSliderCount; ++i) {
    EXPECT_FALSE(view->GrooveSlider(i)->IsEnabled());
  }
  EXPECT_FALSE(Gesture(*mpSong, [&] { ClickCentre(view->GrooveSwitch()->OnButton()); }).empty());
  EXPECT_TRUE(data.ShuffleIsActive().Value());
  for (int i = 0; i < TTrackMixerPostDeviceView::kGrooveSliderCount; ++i) {
    EXPECT_TRUE(view->GrooveSlider(i)->IsEnabled());
  }
  EXPECT_EQ(Utf8(view->GrooveSlider(3)->Label()), "6 & 7");
  // A drag on a groove slider is one step of the song's amount (the
  // enabled state reaches the bar with the frame's polling pass).
  mpFrame->RefreshRecursive();
  // Forgets the clicks made so far. CanUndo must be false after one Undo at the end, which would
  // fail if an older step were left or the drag had made two.
  mpSong->ClearUndoHistory();
  const TRect knob = view->GrooveSlider(0)->Slider().KnobTrackRect();
  const int32_t y = knob.mY + knob.mHeight / 2;
  EXPECT_FALSE(Gesture(*mpSong, [&] {
                 // Starts 2 pixels inside the knob's track and drags to 60, with the held flag on
                 // each move and none on release. The whole drag lies in one gesture so that its
                 // value changes count as one step.
                 Mouse(knob.mX + 2, y, kMouseLeftDown, kMouseFlagLeftHeld);
                 Mouse(knob.mX + 40, y, kMouseMove, kMouseFlagLeftHeld);
                 Mouse(knob.mX + 60, y, kMouseMove, kMouseFlagLeftHeld);
                 Mouse(knob.mX + 60, y, kMouseLeftUp, 0);
                 ReleaseMouseCapture(knob.mX + 60, y, 0);
               }).empty());
  // A lower bound instead of an exact amount, since the value depends on the slider's width in
  // pixels.
  EXPECT_GT(data.ShuffleAmounts()[0].Value(), 20);
  mpSong->Undo();
  EXPECT_EQ(data.ShuffleAmounts()[0].Value(), 0);
  EXPECT_FALSE(mpSong->CanUndo());
  if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
    ViewTest::WriteScreenshot(*surface, "track-mixer-screenshots", "master-post");
  }
  // Other tracks' post views have no master parts.
  const TPtr<TTrackMixerPostDeviceView> plain = Post(kA);
  // The getters give null for an ordinary track, so code that works on any post view has to test
  // them first.
  EXPECT_EQ(plain->PeakView(), nullptr);
  EXPECT_EQ(plain->GrooveSlider(0), nullptr);
  EXPECT_EQ(plain->Meter().Size(), (TSurfaceSize{24, 68}));
}

TEST_F(TrackMixerDeviceViewsTest, MetersAndFadersFollowTheMeterScalePreference) {
  // The preferences outlive the view, which leaves the frame at the end.
  TPrefsScope scope;
  TVelmoraSongViewsPrefs& prefs = scope.mPrefs;
  EXPECT_EQ(prefs.mMixerMeterMode.Value(), TAudioTypes::kMeter48Db);
  const TPtr<TTrackMixerPostDeviceView> view = Post(kA);
  EXPECT_EQ(view->Meter().MeterMode(), TAudioTypes::kMeter48Db);
  // Collects the levels the fader's legend marks, in its own order, on each call; the same lambda
  // can thus be asked before and after the change of scale.
  const auto ticks = [&] {
    TList<TAudioMeterDbLegendView::TDbMarker> markers;
    view->Fader().Legend().Markers(markers);
    std::vector<float> levels;
    for (const auto& marker : markers) levels.push_back(marker.mDb);
    return levels;
  };
  EXPECT_EQ(ticks(), (std::vector<float>{0.0f, -9.0f, -36.0f}));
  // No draw stands between the change and the checks: meter and legend must follow the preference
  // itself. The marks go from -9 and -36 to -12 and -64, while 0 dB stays.
  prefs.mMixerMeterMode.SetValue(TAudioTypes::kMeter96Db);
  EXPECT_EQ(view->Meter().MeterMode(), TAudioTypes::kMeter96Db);
  EXPECT_EQ(ticks(), (std::vector<float>{0.0f, -12.0f, -64.0f}));
  // The fixture's list and the frame live longer than the scope, which may destroy the
  // preferences. Both let go of the view here, and the local pointer, declared after the scope, is
  // released before it.
  mViews.clear();
  mpFrame->RemoveChild(view.Get());
}

TEST_F(TrackMixerDeviceViewsTest, GroovePresetsLoadWithAClickAndStoreWithARightClick) {
  TPrefsScope scope;
  TVelmoraSongViewsPrefs& prefs = scope.mPrefs;
  // Reads the preset from the preferences on each call, so it shows what a click or a load has
  // just left there.
  const auto preset = [&](int index) {
    std::vector<int> values;
    for (int i = 0; i < prefs.mUserShuffles[index].Count(); ++i) {
      values.push_back(prefs.mUserShuffles[index].Value(i));
    }
    return values;
  };
  ASSERT_EQ(prefs.mUserShuffles.Count(), 10);
  // The amounts of a default preset are ten times its index: 20 for index 2, whose button bears
  // the number 3.
  EXPECT_EQ(preset(2), (std::vector<int>{20, 20, 20, 20}));
  TGlobalSongData& data = *mpSong->GlobalSongData();
  const auto amounts = [&] {
    std::vector<int> values;
    for (int i = 0; i < data.ShuffleAmounts().Count(); ++i) {
      values.push_back(data.ShuffleAmounts().Value(i));
    }
    return values;
  };
  data.ShuffleIsActive().SetValue(false);
  const TPtr<TTrackMixerPostDeviceView> view = Post(kMaster);
  TButtonField& presets = *view->GroovePresets();
  ASSERT_EQ(presets.ButtonCount(), 10);
  EXPECT_EQ(Utf8(presets.ButtonAt(9)->Caption()), "10");
  EXPECT_FALSE(presets.IsEnabled());
  data.ShuffleIsActive().SetValue(true);
  // The refresh pass brings the switched-on groove to the buttons. Clearing the history after it
  // leaves the click on the preset as the sole step to undo.
  mpFrame->RefreshRecursive();
  mpSong->ClearUndoHistory();
  EXPECT_TRUE(presets.IsEnabled());
  // A left click on preset 3 copies it into the song, one step.
  EXPECT_FALSE(Gesture(*mpSong, [&] { ClickCentre(*presets.ButtonAt(2)); }).empty());
  EXPECT_EQ(amounts(), (std::vector<int>{20, 20, 20, 20}));
  mpSong->Undo();
  EXPECT_EQ(amounts(), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_FALSE(mpSong->CanUndo());
  // A right click stores the song's values into it.
  data.ShuffleAmounts()[1].SetValue(55);
  // The second argument makes it a right click. After the undo the song held four zeros and then
  // got 55 at index 1, so {0, 55, 0, 0} is stored; the next preset must stay untouched.
  ClickCentre(*presets.ButtonAt(2), true);
  EXPECT_EQ(preset(2), (std::vector<int>{0, 55, 0, 0}));
  EXPECT_EQ(preset(3), (std::vector<int>{30, 30, 30, 30}));
  if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
    ViewTest::WriteScreenshot(*surface, "track-mixer-screenshots", "master-post-presets");
  }

  // Loaded presets of other sizes come back to ten of four, and amounts
  // edited out of range into the file come back into 0 .. 100.
  prefs.mUserShuffles.RemoveLast();
  // Damages the set in several ways before LoadingEnds is called directly: nine presets, one with
  // three amounts, one with five, and amounts of -50 and 1000. Expected are ten of four again,
  // with the missing last preset back at its default of 90.
  prefs.mUserShuffles[0].RemoveLast();
  prefs.mUserShuffles[1].Append(7);
  prefs.mUserShuffles[2][0].SetValue(-50);
  prefs.mUserShuffles[2][1].SetValue(1000);
  prefs.LoadingEnds(true);
  ASSERT_EQ(prefs.mUserShuffles.Count(), 10);
  EXPECT_EQ(preset(0), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(preset(1), (std::vector<int>{10, 10, 10, 10}));
  // -50 is raised to 0 and 1000 lowered to 100; the last two amounts were in range and stay.
  EXPECT_EQ(preset(2), (std::vector<int>{0, 100, 0, 0}));
  EXPECT_EQ(preset(9), (std::vector<int>{90, 90, 90, 90}));
  mViews.clear();
  mpFrame->RemoveChild(view.Get());
}

// A mixer that no song's track holds yet: both views come up, the meter
// stays dark and a click on it does nothing.
TEST_F(TrackMixerDeviceViewsTest, AMixerOutsideASongShowsADarkMeter) {
  const TPtr<TTrackMixerDevice> lone(new TTrackMixerDevice());
  const TPtr<TTrackMixerDeviceView> front =
      Show<TTrackMixerDeviceView>(NewTrackMixerDeviceView(lone.Get()));
  const TPtr<TTrackMixerPostDeviceView> post =
      Show<TTrackMixerPostDeviceView>(NewTrackMixerPostDeviceView(lone.Get()), 200);
  // Null is a valid answer here, so code behind the views has to cope with a mixer that has no
  // track.
  EXPECT_EQ(front->OwnerTrack(), nullptr);
  EXPECT_EQ(post->OwnerTrack(), nullptr);
  ClickCentre(post->Meter());
  mRig.Draw(mpWindow.Get());
  EXPECT_EQ(lone->mpPostVolume->Value(), lone->mpPostVolume->DefaultValue());
}

TEST_F(TrackMixerDeviceViewsTest, TheInstalledFactoryShowsTrackMixersFrontAndBack) {
  // Declared first and so destroyed last: the factory outlives the chain view and the views held
  // by local pointers below.
  const DeviceViewTest::TScopedViewFactory factory;
  InstallPluginDeviceViews();
  const TPtr<TFilterDeviceChainView> chainView(
      new TFilterDeviceChainView(Track(kMaster).TrackDeviceChain()));
  chainView->SetPosition(0, 0);
  chainView->SetSize(900, 220);
  Keep(TPtr<TView>(chainView.Get()));
  const TFilterDeviceChainContentView& content = *chainView->Content();
  // An assertion, because the next check reads entry 0 of the list.
  ASSERT_GE(content.DeviceViews().Count(), 1);
  EXPECT_NE(dynamic_cast<TTrackMixerDeviceView*>(content.DeviceViews()[0].Get()), nullptr);
  EXPECT_NE(dynamic_cast<TTrackMixerPostDeviceView*>(content.PostView()), nullptr);
  // Every kind of track mixer gets the views.
  for (int index : {kA, kG1, kSend1}) {
    // Asks the factory directly, without a chain view around it, so the check is about the class
    // made for each kind of track.
    const TPtr<TFilterDeviceView> front(
        TFilterDeviceViewFactory::Instance()->CreateView(Mixer(index)));
    EXPECT_NE(dynamic_cast<TTrackMixerDeviceView*>(front.Get()), nullptr) << index;
  }
  if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
    ViewTest::WriteScreenshot(*surface, "track-mixer-screenshots", "master-chain");
  }
  // Set through a free function and not bound to the scope above, so the test hands in an empty
  // set itself to leave nothing for later tests.
  SetPluginEditorGuiServices({});
}

}  // namespace

}  // namespace velmora
