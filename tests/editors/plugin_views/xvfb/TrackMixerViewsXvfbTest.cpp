/*
 * Works the mixer views of a track and of the master, the colour picker and the MIDI import dialog
 * with real X pointer and key input. The fixture builds a small song and puts one view of the
 * first track and one of the master into a window. Tests click, drag or type, pump events until
 * the model or a window shows the effect, and then mostly undo to see that one gesture made one
 * step. Because of this, the undo history is cleared after preparations that could leave steps of
 * their own.
 */
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "audio_io/AudioIO.h"
#include "document/DocumentGestures.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/plugin_views/ImportDialogWindows.h"
#include "editors/plugin_views/MasterMeterViews.h"
#include "editors/plugin_views/MixerVolumeSlider.h"
#include "editors/small_views/MixerVolumeMeter.h"
#include "editors/plugin_views/TrackMixerDeviceViews.h"
#include "foundation/memory/ScopeExit.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/ViewTestSupport.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/skins/SkinColors.h"
#include "gui/widgets/ColorPicker.h"
#include "gui/widgets/DeviceSlider.h"
#include "gui/widgets/SwitchButton.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/instrument/InstrumentModel.h"
#include "model/song/GlobalSongData.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::LastStepName;
using ViewsXvfbTest::TThemedWindowFixture;
using ViewsXvfbTest::WindowScreenshot;

// A song of two tracks, the master and a send; the first track's front view
// and the master's post view in a 900 x 300 window.
class TrackMixerViewsXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    // The classes are registered before the song that is built from them.
    RegisterInstrumentModelClasses();
    RegisterSongModelClasses();
    mScene.emplace();
    TAudioIO::Create(false);
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfTracks(2, 2);
    // Making the tracks must not count as a step that a test could undo.
    mpSong->ClearUndoHistory();
    OpenThemedWindow(TSurfaceSize{900, 300}, mpSong.Get(), true);
    mpPlatform->mpMainWindow = mpWindow.Get();
    mpFront = new TTrackMixerDeviceView(Mixer(0));
    mpFront->SetPosition(8, 8);
    mpFrame->AddChild(mpFront);
    mpPost = new TTrackMixerPostDeviceView(Mixer(2));
    mpPost->SetPosition(8, 150);
    mpFrame->AddChild(mpPost);
    mShotPrefix = "track-mixer-x11-";
    ASSERT_TRUE(ShowWindow());
    Pump();
  }
  void TearDown() override {
    // The views were built on the song's mixers, so they leave the frame and are released before
    // the window closes and the song goes.
    if (mpFront) mpFrame->RemoveChild(mpFront.Get());
    if (mpPost) mpFrame->RemoveChild(mpPost.Get());
    mpFront = nullptr;
    mpPost = nullptr;
    mpPlatform->mpMainWindow = nullptr;
    if (mpWindow) CloseThemedWindow();
    mpSong = nullptr;
    if (TAudioIO* audio = TAudioIO::Instance()) {
      audio->Shutdown();
      TAudioIO::Destroy();
    }
    mScene.reset();
  }
  TTrackMixerDevice* Mixer(int index) const {
    // The mixer is the first device in a track's chain. Indices 0 and 1 are the plain tracks and 2
    // is the master. A track of the wrong class throws here, while a device of the wrong class
    // gives null.
    auto& track = dynamic_cast<TSequencerTrack&>(*mpSong->Track(index));
    return dynamic_cast<TTrackMixerDevice*>(track.TrackDeviceChain()->Device(0));
  }
  TPoint CentreOf(const TView& view) const { return DialogTest::CentreOf(view); }

  SkinRig::TImageFilePort mPort;
  // The device views' statics the frames need.
  std::optional<DeviceViewTest::TDeviceScene> mScene;
  TPtr<TVelmoraSong> mpSong;
  TPtr<TTrackMixerDeviceView> mpFront;
  TPtr<TTrackMixerPostDeviceView> mpPost;
};

TEST_F(TrackMixerViewsXvfbTest, ClicksMuteTheTrackSwitchMasteringAndTheGroove) {
  auto& track = dynamic_cast<TSequencerTrack&>(*mpSong->Track(0));
  // The button's index is also the state value it sets, hence the 2 in the wait.
  Click(CentreOf(*mpFront->StateSwitch().ButtonAt(2)));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || int(track.State()) == 2; }));

  auto* master = dynamic_cast<TMasterTrackMixerDevice*>(Mixer(2));
  // The value is remembered instead of assumed, so the test holds whichever way soft clipping
  // starts out.
  const bool softClipping = master->mSoftClipping.Value();
  Click(CentreOf(mpPost->MasteringSwitch(1)->Switch()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || master->mSoftClipping.Value() != softClipping; }));
  EXPECT_FALSE(LastStepName(*mpSong).empty());
  mpSong->Undo();
  EXPECT_EQ(master->mSoftClipping.Value(), softClipping);

  // The groove's sliders wake with its switch; a drag on one is one step.
  TGlobalSongData& data = *mpSong->GlobalSongData();
  // Switched off first, so that the click below has something to switch on; the history is then
  // cleared of this change.
  data.ShuffleIsActive().SetValue(false);
  mpSong->ClearUndoHistory();
  Pump();
  Click(CentreOf(mpPost->GrooveSwitch()->OnButton()));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || data.ShuffleIsActive().Value(); }));
  // The frame's polling pass brings the enabled state to the bars.
  mpFrame->RefreshRecursive();
  TDeviceSlider<int>& slider = *mpPost->GrooveSlider(0);
  const TRect knob = slider.Slider().KnobTrackRect();
  const int32_t y = knob.mY + knob.mHeight / 2;
  // Starts two pixels inside the left end, which leaves room for the value to grow to the right.
  const int32_t from = knob.mX + 2;
  const int before = data.ShuffleAmounts()[0].Value();
  MoveTo(from, y);
  Pump();
  Button(1, true);
  Pump();
  // The drag has to own the pointer before it moves, or the first moves could be lost.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || HasMouseCapture(); }));
  // Four moves of 15 pixels make 60 in all, and must still end up as one step.
  for (int step = 1; step <= 4; ++step) {
    MoveTo(from + step * 15, y);
    Pump();
  }
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || data.ShuffleAmounts()[0].Value() != before; }));
  Pump();
  EXPECT_GT(data.ShuffleAmounts()[0].Value(), before);
  EXPECT_EQ(LastStepName(*mpSong).empty(), false);
  Screenshot("front-and-master-post");
  // One Undo takes back the whole drag but not the click on the switch, which was a step before
  // it; the groove therefore stays on.
  mpSong->Undo();
  EXPECT_EQ(data.ShuffleAmounts()[0].Value(), before);
  EXPECT_TRUE(data.ShuffleIsActive().Value());
}

// The master's post view by real input: Shift on its meter latches every
// track's peaks, a plain click only its own; a click on the peak text or the
// lamp clears both; a warped drag on the fader moves the knob a fifth of
// the pointer's way, as one step.
TEST_F(TrackMixerViewsXvfbTest, MetersLatchLampsClearAndTheFaderDragsByRealInput) {
  // A track counts as latched when the held level equals the peak on both channels.
  const auto latched = [&](int index) {
    const auto levels = dynamic_cast<TSequencerTrack&>(*mpSong->Track(index)).MeterLevels();
    return levels.mHoldLeft == levels.mPeakLeft && levels.mHoldRight == levels.mPeakRight;
  };
  // Covers the two tracks and the master, but not the send. The levels must leave hold and peak
  // different, which the loop below asserts for the first track.
  const auto write = [&] {
    for (int i = 0; i < 3; ++i) {
      dynamic_cast<TSequencerTrack&>(*mpSong->Track(i))
          .WriteMeterLevels({1000.0f, 2000.0f, 30000.0f, 30000.0f, 0});
    }
  };
  struct TCase {
    bool mShift;
    bool mOthers;
  };
  for (const TCase& c : {TCase{false, false}, TCase{true, true}}) {
    SCOPED_TRACE(c.mShift);
    // Levels are written afresh for every case, so a latch from the case before cannot satisfy the
    // next one.
    write();
    ASSERT_FALSE(latched(0));
    // Key events carry the key code of the keyboard, not the symbol, so the code is looked up
    // first.
    const int shift = KeyCodeOfSymbol(XK_Shift_L);
    // Shift goes down before the click and comes up after it, so that the click is sent with the
    // key held.
    if (c.mShift) Key(shift, true);
    Pump();
    Click(CentreOf(mpPost->Meter()));
    if (c.mShift) Key(shift, false);
    // The master's own meter latches in both cases, so it is the one to wait for. The other two
    // tracks are then checked without a further wait.
    ASSERT_TRUE(WaitUntil([&] { return Pump() || latched(2); }));
    EXPECT_EQ(latched(0), c.mOthers);
    EXPECT_EQ(latched(1), c.mOthers);
  }

  auto* master = dynamic_cast<TMasterTrackMixerDevice*>(Mixer(2));
  // The two views have different classes, and the list needs one common pointer type.
  for (TView* target : {static_cast<TView*>(mpPost->PeakView()),
                        static_cast<TView*>(mpPost->ClipView())}) {
    // The left peak is above the 16-bit full scale of 32768: 20 * log10(40000 / 32768) gives the
    // 1.732 dB expected below. Peaks are set again for the second target, as the first click
    // cleared them.
    master->TrackPeaks(40000.0f, 35000.0f, 44100, 64);
    mpFrame->RefreshRecursive();
    ASSERT_TRUE(mpPost->ClipView()->IsLit());
    EXPECT_EQ(mpPost->PeakView()->LeftText(), TString(u"1.732 dB"));
    Click(CentreOf(*target));
    ASSERT_TRUE(WaitUntil([&] { return Pump() || !master->IsClipping(); }));
    EXPECT_EQ(master->LeftPeak(), 0.0f);
    // The model is already clear here; the refresh brings that to the lamp and the text, where a
    // peak of zero reads as minus infinity.
    mpFrame->RefreshRecursive();
    EXPECT_FALSE(mpPost->ClipView()->IsLit());
    EXPECT_EQ(mpPost->PeakView()->LeftText(), TString(u"-INF dB"));
  }

  TBaseViewsPrefs::Instance()->mWarpCursorOnDrag = true;
  TMixerVolumeSlider& fader = mpPost->Fader();
  master->mpPostVolume->GuiValueObservable().SetValue(0.05f);
  mpSong->ClearUndoHistory();
  // The knob's distance in pixels from the lower end of its track, as a float, so that fractions
  // of a pixel can be compared.
  const auto knob = [&] {
    return fader.ValueConverter()->ValueToPosition(fader.Value(), fader.Range(),
                                                   fader.KnobTrackRect().mHeight);
  };
  const float before = knob();
  const TRect track = fader.KnobTrackRect();
  // Screen y grows downwards while the knob's position grows upwards, so it is taken off the
  // track's lower edge: y 20, height 100 and position 30 give 90.
  const TPoint grab{track.mX + track.mWidth / 2,
                    track.mY + track.mHeight - int32_t(before)};
  MoveTo(grab);
  Pump();
  Button(1, true);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || HasMouseCapture(); }));
  MoveTo(grab.mX, grab.mY - 10);
  Pump();
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || !HasMouseCapture(); }));
  // The pointer went up 10 pixels, and a fifth of that is 2.
  EXPECT_NEAR(knob() - before, 2.0f, 0.05f);
  EXPECT_FALSE(LastStepName(*mpSong).empty());
  Screenshot("master-post-meters");
  mpSong->Undo();
  EXPECT_FLOAT_EQ(master->mpPostVolume->GuiValueObservable().Value(), 0.05f);
}

// The colour button by real clicks: the picker opens below it and a click
// on a theme swatch colours the track as one undo step.
TEST_F(TrackMixerViewsXvfbTest, TheColourPickerColoursTheTrackAsOneStep) {
  auto& track = dynamic_cast<TSequencerTrack&>(*mpSong->Track(0));
  const TColor before = track.Color();
  const TColor swatch = TSkinColors::Instance()->TrackColors()[4].Value();
  // With equal colours the wait after the swatch click would succeed at once and prove nothing.
  ASSERT_NE(swatch, before);
  TColorPicker& button = mpFront->ColorPicker();
  Click(CentreOf(button));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || button.PickerWindow(); }));
  // Holds the picker so that it can still be used after the click on the swatch, whatever the
  // button does with its own pointer.
  const TPtr<TColorPickerWindow> picker(button.PickerWindow());
  ASSERT_TRUE(WaitViewable(HandleOf(picker.Get())));
  Pump();
  // Below the button's lower-left corner.
  const TPoint buttonOnScreen = OnScreen(button.AbsoluteOrigin());
  const TPoint pickerOnScreen = ScreenOriginOf(picker.Get());
  // The picker sits one pixel right of and below that corner: a button at (100, 40) with height 16
  // puts it at (101, 57).
  EXPECT_EQ(pickerOnScreen.mX, buttonOnScreen.mX + 1);
  EXPECT_EQ(pickerOnScreen.mY, buttonOnScreen.mY + button.Height() + 1);
  WindowScreenshot(*picker, "track-mixer-x11-colour-picker");

  ClickIn(*picker, picker->PickerFrame()->Swatch(4));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || track.Color() == swatch; }));
  EXPECT_FALSE(LastStepName(*mpSong).empty());
  mpSong->Undo();
  EXPECT_EQ(track.Color(), before);
  picker->Destroy();
  Pump();
}

// The MIDI import dialog by real input: a click on a switch of its panel,
// then "l" loads, storing the options as the defaults.
TEST_F(TrackMixerViewsXvfbTest, TheMidiImportDialogAnswersRealInput) {
  // The preferences are created here just when there are none yet, and destroyed again in that
  // case alone.
  const bool ownPrefs = TVelmoraSongViewsPrefs::Instance() == nullptr;
  if (ownPrefs) TVelmoraSongViewsPrefs::Create(false);
  TMidiImportPrefs& stored = *TVelmoraSongViewsPrefs::Instance()->mpMidiImportPrefs;
  const bool createInstruments = stored.mCreateInstruments.Value();
  // Also after a failed assertion: later tests get the defaults and the
  // plain dialogs back.
  const TScopeExit restorePrefs([&stored, createInstruments, ownPrefs] {
    // The value is written back first, because the reference points into the instance that Destroy
    // removes.
    stored.mCreateInstruments = createInstruments;
    if (ownPrefs) TVelmoraSongViewsPrefs::Destroy();
  });
  InstallImportDialogWindows(true);
  // Scope exits run in reverse order, so the plain dialogs are back before the preferences are
  // restored and possibly destroyed.
  const TScopeExit plainDialogs([] { InstallImportDialogWindows(false); });
  const std::string folder = VelmoraTest::CurrentTestFolder("midi-import-");
  // The test writes no such file. It looks at the stored options and at the closing, not at
  // imported notes.
  const TPtr<TMidiImportDialog> dialog(new TMidiImportDialog(TDirectory(VelmoraTest::Text(folder)),
                                                             VelmoraTest::Text("missing.mid")));
  PresentImportDialog(TPtr<TImportDialog>(dialog.Get()));
  TImportDialogWindow* window = nullptr;
  for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
    if (auto* found = dynamic_cast<TImportDialogWindow*>(child.Get())) window = found;
  }
  ASSERT_NE(window, nullptr);
  // Keeps the window object alive past its closing, so that its handle can still be asked for at
  // the end.
  const TPtr<TWindow> keep(window);
  ASSERT_TRUE(WaitViewable(HandleOf(window)));
  ASSERT_TRUE(WaitUntil([&] { return Pump() || window->HasSystemFocus(); }));
  window->MainFrameView()->RefreshRecursive();
  WindowScreenshot(*window, "track-mixer-x11-midi-import");
  // The test relies on the first pair found being the one for creating instruments; the wait after
  // the click fails if it is not.
  TSwitchButtonViewPair<bool>* first = nullptr;
  for (TSwitchButtonViewPair<bool>* pair : ViewsTest::ViewsOf<TSwitchButtonViewPair<bool>>(*window->ContentView())) {
    if (!first) first = pair;
  }
  ASSERT_NE(first, nullptr);
  ClickIn(*window, first->Switch());
  // The click shows in the dialog's own options; the stored defaults are compared after the load.
  ASSERT_TRUE(WaitUntil([&] { return Pump() || dialog->Options().mCreateInstruments.Value() != createInstruments; }));
  Stroke(XK_l);
  ASSERT_TRUE(WaitUntil([&] { return Pump() || dialog->IsClosed(); }));
  EXPECT_EQ(stored.mCreateInstruments.Value(), !createInstruments);
  // The dialog can count as closed while its window still has a handle, so that gets a wait of its
  // own.
  EXPECT_TRUE(WaitUntil([&] { return Pump() || !window->HasHandle(); }));
}

}  // namespace

}  // namespace velmora
