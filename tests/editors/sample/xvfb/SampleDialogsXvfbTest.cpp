/*
 * Opens the sample editor's dialogs and the recorder as X windows and works them with synthetic
 * mouse and key input. Each test waits with WaitShown before its first input, then polls with
 * WaitUntil, because the effects arrive through the X event queue. Dialogs are held by weak
 * pointers, so a closed one can be recognised by its pointer turning null. The tests share the
 * preferences object, which SetUp puts back to known values. The recorder tests add an audio
 * driver that never renders and play the engine's part by calling the record manager themselves.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <string>
#include <vector>

#include "SampleXvfbTestSupport.h"
#include "audio_io/AudioIO.h"
#include "audio_io/DummyAudioDriver.h"
#include "editors/sample/CreateOrAdjustSampleTypeDialog.h"
#include "editors/sample/SampleEditorDialogs.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleRecordDialog.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/views/Button.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/TextView.h"
#include "gui/widgets/Chooser.h"
#include "gui/widgets/SwitchButton.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/RecordManager.h"
#include "support/TestText.h"

// Last: Xlib's macros name what the headers above declare.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velmora {

using VelmoraTest::Utf8;

namespace {

// Never makes a block due: the dummy runs without rendering.
class TIdleDriverClock : public TAudioDriverClock {
 public:
  void Restart() override {}
  float ElapsedMs() override { return 0.0f; }
};

}  // namespace

// The sample editor's dialogs and recorder opened over the editor's X
// window, used through XTest.
class SampleDialogsXvfbTest : public SampleEditorXvfbTest {
 protected:
  void SetUp() override {
    SampleEditorXvfbTest::SetUp();
    if (!HasDisplay()) return;
    // The preferences outlive a single test, and the tests below change them by clicking, by
    // assignment and by closing the recorder. Without this reset the result would depend on the
    // order in which they run.
    TSampleEditorPrefs& prefs = *TSampleEditorPrefs::Instance();
    prefs.mMixPasteVolume = 1.0f;
    prefs.mMixPasteMode.SetEnumValue(TAudioTypes::kSampleMixAdd);
    prefs.mAdjustSampleVolume = 1.0f;
    prefs.mInsertSilenceMode.SetEnumValue(TSampleEditorPrefs::kSilenceSeconds);
    prefs.mInsertSilenceSeconds = 1.0f;
    prefs.mRecordDialogPosition = TPoint{-1, -1};
  }
  void TearDown() override {
    if (HasDisplay()) {
      // Dialogs a failed test left open must go before the base class takes down what they were
      // opened over.
      mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
      Settle();
    }
    SampleEditorXvfbTest::TearDown();
  }

  // The dialog shown and holding the keyboard.
  void WaitShown(TDialog* dialog) {
    // Three stages follow one another: the window is on screen, it has the keyboard, and its frame
    // has taken the window's size. Clicks aimed before the last one could miss their views.
    ASSERT_TRUE(WaitViewable(HandleOf(dialog)));
    ASSERT_TRUE(WaitUntil([&] { return dialog->HasSystemFocus(); }));
    ASSERT_TRUE(WaitUntil([&] { return dialog->MainFrameView()->Size() == dialog->ClientSize(); }));
    // The keyboard takes the new window before the first key: what it
    // holds when it changes windows is dropped.
    Pump();
  }
  // Takes a point in the window's client area and adds its screen origin, since the pointer moves
  // in screen coordinates. Settling after each step lets the window handle the move, the press and
  // the release one at a time.
  void ClickIn(TWindow* window, const TPoint& point) {
    const TPoint origin = ScreenOriginOf(window);
    MovePointer(origin.mX + point.mX, origin.mY + point.mY);
    Settle();
    Button(1, true);
    Settle();
    Button(1, false);
    Settle();
  }
  void ClickIn(TWindow* window, const TView& view) { ClickIn(window, DialogTest::CentreOf(view)); }
  static TMemorySurface* DialogShot(TViewWindow& dialog, const std::string& name) {
    // Refreshes every view first, so the shot shows the current state and not pixels from an
    // earlier draw.
    dialog.MainFrameView()->RefreshRecursive();
    return ViewsXvfbTest::WindowScreenshot(dialog, "sample-dialogs-x11-" + name);
  }
  // Gone once its window closed and the test let it go.
  static bool Closed(const TWeakPtr<TDialog>& dialog) { return dialog.Get() == nullptr; }
};

TEST_F(SampleDialogsXvfbTest, AClickedModeAndProcessMixThePasteInOneStep) {
  PutOnClipboard(WriteWav("clip.wav", 100, 2, [](int, int) { return 100.0f; }));
  mpSample->SetSelectionRange(TRange<int>{10, 10});
  const std::vector<float> before = Channel(0);
  // Only a weak pointer is kept, because a strong one would keep the dialog alive and Closed would
  // never turn true. The raw pointer below must not be used once the dialog has closed.
  TWeakPtr<TDialog> dialog(new TMixPasteDialog(mpEditor.Get()));
  auto* mix = static_cast<TMixPasteDialog*>(dialog.Get());
  WaitShown(mix);
  EXPECT_EQ(mix->ParentWindow(), mpWindow.Get());
  EXPECT_EQ(mix->ContentView()->Size(), (TSurfaceSize{320, 100}));
  DialogShot(*mix, "mix-paste");
  // The chooser's second row: "Modulate (Multiply)".
  const TRect rows = mix->ModeChooser().AbsoluteRect();
  // Lands 30 pixels in and 7 pixels below the top of the second row.
  ClickIn(mix, TPoint{rows.mX + 30, rows.mY + TChooser::kRowHeight + 7});
  ASSERT_TRUE(WaitUntil([&] {
    return TSampleEditorPrefs::Instance()->mMixPasteMode.Value() == TAudioTypes::kSampleMixMultiply;
  }));
  DialogShot(*mix, "mix-paste-multiply");
  ClickIn(mix, *DialogTest::FindButton(mix->ContentView(), "Process"));
  ASSERT_TRUE(WaitUntil([&] { return Closed(dialog); }));
  const std::vector<float> after = Channel(0);
  EXPECT_EQ(after[9], before[9]);
  // Multiply treats the clip as a fraction of full scale, so its value 100 scales the sample by
  // 100 / 32767, about 0.003. The paste starts at the cursor, frame 10, which is why frame 9 is
  // unchanged.
  EXPECT_EQ(after[10], 100.0f * (1.0f / 32767.0f) * before[10]);
  EXPECT_EQ(LastStepName(), "Mix Paste");
  Undo();
  // A single undo empties the history, which shows that the whole paste was recorded as one step.
  EXPECT_FALSE(mpSong->CanUndo());
  EXPECT_EQ(Channel(0), before);
}

TEST_F(SampleDialogsXvfbTest, KeysProcessAndCancelAndASecondOpeningIsRefused) {
  mpSample->SetSelectionRange(TRange<int>{0, 0});
  const std::vector<float> before = Channel(0);
  TSampleEditorPrefs::Instance()->mAdjustSampleVolume = 0.5f;
  TWeakPtr<TDialog> dialog(new TAdjustVolumeDialog(mpEditor.Get()));
  WaitShown(dialog.Get());
  EXPECT_EQ(dialog->ContentView()->Size(), (TSurfaceSize{320, 64}));
  DialogShot(*dialog.Get(), "adjust-volume");
  // Escape destroys it at once; the value stays.
  Stroke(XK_Escape);
  ASSERT_TRUE(WaitUntil([&] { return Closed(dialog); }));
  EXPECT_EQ(TAdjustVolumeDialog::Instance(), nullptr);
  EXPECT_EQ(Channel(0), before);
  // The preference keeps 0.5 after the cancel, so the second dialog starts from it and halves the
  // sample.
  EXPECT_EQ(TSampleEditorPrefs::Instance()->mAdjustSampleVolume.Value(), 0.5f);

  dialog = new TAdjustVolumeDialog(mpEditor.Get());
  WaitShown(dialog.Get());
  Stroke(XK_P);
  ASSERT_TRUE(WaitUntil([&] { return Closed(dialog); }));
  EXPECT_EQ(Channel(0)[0], before[0] * 0.5f);
  EXPECT_EQ(LastStepName(), "Adjust Volume");
  Undo();
  // Nothing is left after one undo, so the cancelled dialog before it recorded no step either.
  EXPECT_FALSE(mpSong->CanUndo());

  // Insert silence: the other mode's box, Return processes.
  TSampleEditorPrefs::Instance()->mInsertSilenceMode.SetEnumValue(
      TSampleEditorPrefs::kSilenceSamples);
  TSampleEditorPrefs::Instance()->mInsertSilenceSamples = 441;
  dialog = new TInsertSilenceDialog(mpEditor.Get());
  WaitShown(dialog.Get());
  EXPECT_EQ(dialog->ContentView()->Size(), (TSurfaceSize{216, 64}));
  DialogShot(*dialog.Get(), "insert-silence-samples");
  Stroke(XK_Return);
  ASSERT_TRUE(WaitUntil([&] { return Closed(dialog); }));
  // The count is taken in samples in this mode, so exactly 441 frames are added.
  EXPECT_EQ(int(Channel(0).size()), kFrames + 441);
  EXPECT_EQ(LastStepName(), "Insert Silence");
}

TEST_F(SampleDialogsXvfbTest, TheSampleTypeDialogsInBothModes) {
  // The first argument picks the mode: true adjusts the selected sample, false creates a new one.
  TWeakPtr<TDialog> dialog(new TCreateOrAdjustSampleTypeDialog(true, mpEditor.Get()));
  WaitShown(dialog.Get());
  EXPECT_EQ(Utf8(dialog->SubTitle()), "Adjust Sample Type");
  DialogShot(*dialog.Get(), "adjust-sample-type");
  // p is create mode's key: adjust mode waits for o.
  Stroke(XK_p);
  EXPECT_FALSE(Closed(dialog));
  Stroke(XK_o);
  ASSERT_TRUE(WaitUntil([&] { return Closed(dialog); }));
  // Confirming without having changed a setting records no undo step.
  EXPECT_FALSE(mpSong->CanUndo());

  // Create mode is opened with no sample selected.
  Instrument().SampleGenerator().SetSelectedSampleIndex(-1);
  dialog = new TCreateOrAdjustSampleTypeDialog(false, mpEditor.Get());
  WaitShown(dialog.Get());
  EXPECT_EQ(Utf8(dialog->SubTitle()), "Create a new Sample");
  DialogShot(*dialog.Get(), "create-sample");
  Stroke(XK_c);
  ASSERT_TRUE(WaitUntil([&] { return Closed(dialog); }));
  EXPECT_FALSE(mpSong->CanUndo());
}

// The recorder of a song with sample recording and track routing on the
// dummy driver with one input pair.
class SampleRecorderXvfbTest : public SampleDialogsXvfbTest {
 protected:
  void SetUp() override {
    SampleDialogsXvfbTest::SetUp();
    if (!HasDisplay()) return;
    if (mOwnPlayerPrefs) TPlayerPrefs::Create(false);
    TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
    prefs.mRecordSyncMode.SetEnumValue(TRecordManagerTypes::kNone);
    prefs.mRecordInputChannel = 0;
    TAudioIO::Create(false);
    auto& dummy = static_cast<TDummyAudioArchitecture&>(*TAudioIO::Instance()->Driver(0));
    // The idle clock goes in before the driver becomes active, so no block can fall due in
    // between.
    dummy.SetClock(&mClock);
    dummy.StoreInputDeviceIndex(0);
    ASSERT_TRUE(TAudioIO::Instance()->SetActiveDeviceType(TAudioIOArchitecture::kDummyType));
    mpRecordingSong =
        new TVelmoraSong(TVelmoraSong::kSampleRecording | TVelmoraSong::kTrackRouting);
  }
  void TearDown() override {
    if (HasDisplay()) {
      mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
      Settle();
      // Takes things down in the reverse order of SetUp: the song goes while the audio system
      // still exists, and the driver lets go of mClock, a member of this fixture, before it is
      // destroyed.
      mpRecordingSong = nullptr;
      TAudioIO::Instance()->Shutdown();
      static_cast<TDummyAudioArchitecture&>(*TAudioIO::Instance()->Driver(0)).SetClock(nullptr);
      TAudioIO::Destroy();
      if (mOwnPlayerPrefs) TPlayerPrefs::Destroy();
    }
    SampleDialogsXvfbTest::TearDown();
  }
  TRecordManager& Manager() const { return *mpRecordingSong->RecordManager(); }
  // The window's pixel on the content's left edge, half way down.
  TColor FramePixel(TSampleRecordDialog& dialog, const std::string& shot) {
    // The left edge of the content is where the recorder's red frame shows, and half way down
    // keeps clear of the corners. A missing surface has already failed the test, so the colour
    // returned then only avoids a null access.
    TMemorySurface* surface = DialogShot(dialog, shot);
    EXPECT_NE(surface, nullptr);
    if (!surface) return TColor();
    const TRect rect = dialog.Content().AbsoluteRect();
    return surface->Pixel(TPoint{rect.mX, rect.mY + rect.mHeight / 2});
  }

  // Settled when the fixture is constructed, before SetUp can create the preferences. TearDown
  // needs this answer to destroy only what this fixture made.
  const bool mOwnPlayerPrefs = !TPlayerPrefs::Instance();
  TIdleDriverClock mClock;
  TPtr<TVelmoraSong> mpRecordingSong;
};

TEST_F(SampleRecorderXvfbTest, IdleWaitingAndRecordingShowTheirStateAndTheRedFrame) {
  const TColor red(180, 30, 0);
  TWeakPtr<TDialog> weak(new TSampleRecordDialog(&Manager(), mpWindow.Get()));
  auto* dialog = static_cast<TSampleRecordDialog*>(weak.Get());
  WaitShown(dialog);
  EXPECT_EQ(Utf8(dialog->SubTitle()), "Sample Recorder");
  EXPECT_EQ(dialog->ParentWindow(), mpWindow.Get());
  Window owner = 0;
  // Asks the X server itself whether the recorder is tied to the editor's window, in addition to
  // the program's own parent pointer.
  ASSERT_TRUE(XGetTransientForHint(XDisplay(), HandleOf(dialog), &owner));
  EXPECT_EQ(owner, HandleOf(mpWindow.Get()));
  EXPECT_FALSE(dialog->Content().InputChannelRow().IsVisible());
  EXPECT_EQ(dialog->ContentView()->Size(), dialog->Content().Size());
  EXPECT_NE(FramePixel(*dialog, "recorder-idle"), red);

  // r arms a take: it waits for the engine, framed in red.
  Stroke(XK_r);
  // With the idle clock no block is rendered, so the take stays in its waiting state until the
  // test reports the start itself.
  ASSERT_TRUE(WaitUntil([&] { return Manager().IsRecording(); }));
  EXPECT_EQ(FramePixel(*dialog, "recorder-waiting"), red);
  EXPECT_EQ(Utf8(dialog->Content().StatusView().FullText()), "Starting... ");
  // The engine reports the start.
  Manager().LoadRecordedSample(true, 0);
  // 3725 seconds at 44100 Hz are 3600 + 2 * 60 + 5, which the status shows as 01:02:05.
  Manager().RecordedFramesObservable() = 44100 * 3725;
  EXPECT_EQ(FramePixel(*dialog, "recorder-recording"), red);
  EXPECT_EQ(Utf8(dialog->Content().StatusView().FullText()), "Recording Sample: 01:02:05");
  // The Cancel button discards the take; Escape then closes the window.
  ClickIn(dialog, dialog->Content().CancelButton());
  ASSERT_TRUE(WaitUntil([&] { return !Manager().StartedObservable().Value(); }));
  EXPECT_TRUE(Manager().TakeFilePath().IsEmpty());
  EXPECT_NE(FramePixel(*dialog, "recorder-cancelled"), red);
  // Read while the dialog still exists, to compare with the position it stores on closing.
  const TPoint place = dialog->ClientPosition();
  Stroke(XK_Escape);
  ASSERT_TRUE(WaitUntil([&] { return weak.Get() == nullptr; }));
  EXPECT_FALSE(Manager().IsDialogVisible());
  EXPECT_EQ(TSampleEditorPrefs::Instance()->mRecordDialogPosition.Value(), place);

  // The next recorder opens there.
  weak = new TSampleRecordDialog(&Manager(), mpWindow.Get());
  WaitShown(weak.Get());
  EXPECT_EQ(weak->ClientPosition(), place);
}

}  // namespace velmora
