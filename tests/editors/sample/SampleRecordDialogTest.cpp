/*
 * Tests the sample recorder from its status text up to a whole take. The first tests feed plain
 * status values to the text and progress functions; the dialog tests then drive the real record
 * manager over a dummy driver that renders nothing, and set the manager's observables by hand
 * where audio would have done so. The take tests add a playing engine and push a sine through it
 * block by block, switching between the Audio role and the GUI role as they go. A paint pass is
 * what brings the manager's state into the dialog, so the status is read after one.
 */
#include "editors/sample/SampleRecordDialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "SampleWaveViewTestSupport.h"
#include "audio_io/AudioIO.h"
#include "audio_io/DummyAudioDriver.h"
#include "editors/SongEngineTestSupport.h"
#include "editors/envelopes_presets/AudioMeterView.h"
#include "editors/sample/SampleEditorControlBarView.h"
#include "editors/sample/SampleEditorKeyBindings.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/views/Button.h"
#include "gui/views/DialogTestSupport.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextView.h"
#include "gui/widgets/ProgressBar.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "model/devices/Timeline.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/RecordManager.h"
#include "model/song/SampleFileAccess.h"
#include "support/AllocationCounter.h"
#include "support/TestText.h"
#include "files/FileHandler.h"
#include "foundation/files/File.h"
#include "player/engine/PlayerTrack.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/instrument/SampleBuffer.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineSong.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

namespace velmora {

using VelmoraTest::Utf8;
using VelmoraTest::Text;

namespace {

// The recorder's time in milliseconds, moved by hand. It is a global because SetClock takes a
// plain function, which can't carry state of its own.
uint64_t sRecorderNow = 0;
uint64_t RecorderClock() { return sRecorderNow; }

// A clock that never makes a block due: the dummy runs without rendering.
class TStoppedDriverClock : public TAudioDriverClock {
 public:
  void Restart() override {}
  float ElapsedMs() override { return 0.0f; }
};

// Refuses every take file.
class TRefusingTakeAccess : public TSampleFileAccess {
 public:
  // Installs itself for its own lifetime and puts the previous access back at the end. Instances
  // must therefore end in the reverse order of their making.
  TRefusingTakeAccess() : mpPrevious(InstalledSampleFileAccess()) { InstallSampleFileAccess(this); }
  ~TRefusingTakeAccess() override { InstallSampleFileAccess(mpPrevious); }
  TPtr<TSampleFileReader> OpenForReading(const TString& path, TString& errorText) override {
    return mpPrevious->OpenForReading(path, errorText);
  }
  // Fails the way a full disk would, while reading still goes through to the previous access.
  TPtr<TSampleFileWriter> OpenForWriting(const TString&, const TSampleFileLayout&) override {
    throw TReadableException(TString(u"No room."));
  }
  bool FlacAcceptsSampleRate(int rate) const override {
    return mpPrevious->FlacAcceptsSampleRate(rate);
  }

 private:
  TSampleFileAccess* mpPrevious;
};

}  // namespace

TEST(RecorderStatusTest, TheStatusTellsTheTakeAndTheDriver) {
  // Neither armed nor capturing: the text then depends on the driver and its inputs alone.
  const auto idle = [](bool running, bool selected, int pairs) {
    TRecorderStatus status;
    status.mDriverRunning = running;
    status.mInputSelected = selected;
    status.mInputPairs = pairs;
    return status;
  };
  // Armed without capturing is waiting, both together is recording, and capturing without armed is
  // stopping. The driver is fine in each of them, so its messages can't get in the way.
  const auto take = [](bool armed, bool capturing, bool sync, int lines) {
    TRecorderStatus status;
    status.mArmed = armed;
    status.mCapturing = capturing;
    status.mPatternSync = sync;
    status.mLinesToGo = lines;
    status.mDriverRunning = true;
    status.mInputSelected = true;
    status.mInputPairs = 1;
    return status;
  };
  TRecorderStatus recording = take(true, true, false, -1);
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The 47999 extra frames are one short of
  // another second and must not round the time up.
  recording.mRecordedFrames = 3725 * 48000 + 47999;
  recording.mSampleRate = 48000;
  // The bar adds one line break to the end of the text.
  TRecorderStatus withBar = take(true, false, true, 16);
  withBar.mProgressShown = true;
  TRecorderStatus recordingWithBar = recording;
  recordingWithBar.mProgressShown = true;
  // The rows also fix the order of the checks: a stopped driver wins over a selected input, and a
  // missing selection wins over missing pairs. When stopping, the count of lines is told only with
  // pattern sync and more than 0 lines to go.
  const struct {
    const char* mName;
    TRecorderStatus mStatus;
    const char* mText;
  } cases[] = {
      {"driver off", idle(false, true, 1), "Recording device is disabled."},
      {"no input", idle(true, false, 0), "Select a recording device in the prefs first."},
      {"ready", idle(true, true, 2), "Hit start to begin recording..."},
      {"no pairs", idle(true, true, 0), "Selected recording device has no inputs."},
      {"waiting", take(true, false, false, -1), "Starting... "},
      {"waiting, song stopped", take(true, false, true, -1),
       "Start the song to begin recording...\n"},
      {"waiting for the line", take(true, false, true, 12), "Starting in 12 lines...\n"},
      {"waiting with the bar", withBar, "Starting in 16 lines...\n\n"},
      {"recording", recording, "Recording Sample: 01:02:05"},
      {"recording with the bar", recordingWithBar, "Recording Sample: 01:02:05\n"},
      {"stopping in lines", take(false, true, true, 3), "Stopping in 3 lines...\n"},
      {"stopping, no lines", take(false, true, true, 0), "Stopping... "},
      {"stopping unsynced", take(false, true, false, 3), "Stopping... "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8(RecorderStatusText(c.mStatus)), c.mText) << c.mName;
  }
}

TEST(RecorderStatusTest, ProgressCountsDownTheLines) {
  // The progress is 1 - lines / length, so 16 of 64 lines to go give 0.75. With no lines to go, a
  // count of -1 or a length of 0 it is 0, which also avoids a division by zero.
  const struct {
    int mLines;
    int mLength;
    float mProgress;
  } cases[] = {{64, 64, 0.0f}, {16, 64, 0.75f}, {1, 4, 0.75f}, {0, 64, 0.0f}, {-1, 64, 0.0f},
               {5, 0, 0.0f}};
  for (const auto& c : cases) {
    EXPECT_EQ(RecorderProgress(c.mLines, c.mLength), c.mProgress) << c.mLines << "/" << c.mLength;
  }
}

// The recorder of a song with sample recording and track routing, in the
// headless rig, on the real record manager and the dummy driver (opened
// with a clock that renders nothing).
class SampleRecordDialogTest : public SampleWaveViewTest {
 protected:
  SampleRecordDialogTest() {
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
    // The clock is set before a dialog exists, so that the blinking of its frame runs on the time
    // of the test from the start.
    TGuiEventTarget::SetClock(&RecorderClock);
    sRecorderNow = 5000;
    // The rig's instance has no player preferences of its own.
    if (mOwnPlayerPrefs) TPlayerPrefs::Create(false);
    TAudioIO::Create(false);
    // The clock must be in place before RunDriver starts the dummy, or blocks could fall due on
    // their own.
    Dummy().SetClock(&mClock);
    TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
    // These preferences are set one by one so that no test inherits what an earlier one chose.
    prefs.mRecordSyncMode.SetEnumValue(TRecordManagerTypes::kNone);
    prefs.mRecordInputChannelMode.SetEnumValue(TAudioTypes::kChannelLeftAndRight);
    prefs.mRecordCompensateLatency = true;
    prefs.mRecordInputChannel = 0;
    mpRecordingSong = new TVelmoraSong(TVelmoraSong::kSampleRecording | TVelmoraSong::kTrackRouting);
    // {-1, -1} stands for no remembered place.
    Prefs().mRecordDialogPosition = TPoint{-1, -1};
  }
  ~SampleRecordDialogTest() override {
    // The order matters: the dialogs hold a pointer to the song's record manager, so they go
    // before the song. The driver is then shut down and loses its clock, which is a member of this
    // fixture, while TAudioIO still exists to reach it.
    mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
    mpRecordingSong = nullptr;
    TAudioIO::Instance()->Shutdown();
    Dummy().SetClock(nullptr);
    TAudioIO::Destroy();
    if (mOwnPlayerPrefs) TPlayerPrefs::Destroy();
    mRig.mpPlatform->mpMainWindow = nullptr;
  }

  TDummyAudioArchitecture& Dummy() const {
    // The cast is unchecked and relies on the dummy being driver 0.
    return static_cast<TDummyAudioArchitecture&>(*TAudioIO::Instance()->Driver(0));
  }
  // The dummy with the input device (-1 none) running, or stopped.
  void RunDriver(int inputDevice) {
    // The device is stored before the driver is activated. Device 0 has one input pair and device
    // 1 has two. A failed ASSERT here leaves just this helper, and the calling test goes on.
    Dummy().StoreInputDeviceIndex(inputDevice);
    ASSERT_TRUE(TAudioIO::Instance()->SetActiveDeviceType(TAudioIOArchitecture::kDummyType));
    ASSERT_TRUE(Dummy().IsRunning());
  }
  TRecordManager& Manager() const { return *mpRecordingSong->RecordManager(); }
  TSampleRecordDialog* Open() { return new TSampleRecordDialog(&Manager(), mpWindow.Get()); }
  // A paint pass: the content re-reads the manager.
  static void Paint(TSampleRecordDialog& dialog) { dialog.MainFrameView()->RefreshRecursive(); }
  // Paints first, as the text would otherwise be that of the last paint.
  static std::string Status(TSampleRecordDialog& dialog) {
    Paint(dialog);
    return Utf8(dialog.Content().StatusView().FullText());
  }
  static void Type(TSampleRecordDialog* dialog, const TKeyboardKey& key) {
    WaveViewTest::TypeInto(dialog, key);
  }

  // Initialized before the constructor's body runs, so it tells whether preferences existed before
  // this fixture; the destructor destroys them only if it made them.
  const bool mOwnPlayerPrefs = !TPlayerPrefs::Instance();
  // The messages shown in the rig's instance.
  VelmoraTest::TMessageRecorder mRigMessages;
  // The driver keeps a pointer to it until the destructor takes it off.
  TStoppedDriverClock mClock;
  TPtr<TVelmoraSong> mpRecordingSong;
};

TEST_F(SampleRecordDialogTest, TheStatusFollowsTheDriver) {
  TSampleRecordDialog* dialog = Open();
  EXPECT_EQ(Utf8(dialog->SubTitle()), "Sample Recorder");
  EXPECT_TRUE(Manager().IsDialogVisible());
  EXPECT_EQ(Status(*dialog), "Recording device is disabled.");
  EXPECT_FALSE(dialog->Content().StartStopSwitch().IsEnabled());

  // A running driver without an input device is not enough to start: the switch stays off and the
  // channel menu is empty.
  RunDriver(-1);
  EXPECT_EQ(Status(*dialog), "Select a recording device in the prefs first.");
  EXPECT_FALSE(dialog->Content().StartStopSwitch().IsEnabled());
  EXPECT_FALSE(dialog->Content().InputChannelMenu().HasEntries());

  RunDriver(0);
  EXPECT_EQ(Status(*dialog), "Hit start to begin recording...");
  EXPECT_TRUE(dialog->Content().StartStopSwitch().IsEnabled());
  EXPECT_EQ(Utf8(dialog->Content().CancelButton().Caption()), "Done");
}

TEST_F(SampleRecordDialogTest, GroupsAndTheChannelRowFollowTheSongAndTheDriver) {
  // Device 1 is needed here for its second input pair.
  RunDriver(1);
  TSampleRecordDialog* dialog = Open();
  TSampleRecordContentView& content = dialog->Content();
  EXPECT_EQ(content.InputGroup().Width(), 328);
  ASSERT_TRUE(content.HasOptionsGroup());
  EXPECT_EQ(content.OptionsGroup().Width(), 328);
  EXPECT_EQ(content.TransportGroup().Width(), 328);
  // Two pairs: the channel row shows them.
  EXPECT_TRUE(content.InputChannelRow().IsVisible());
  EXPECT_EQ(Utf8(content.InputChannelMenu().PopupEntryTexts()[1]), "3 + 4");
  // Kept to show below that hiding the channel row makes the window lower, not just emptier.
  const int32_t tall = dialog->ContentView()->Height();
  EXPECT_EQ(dialog->ContentView()->Size(), content.Size());

  // One pair: the row hides and the window shrinks to the content.
  RunDriver(0);
  // Nothing is painted in between: the change of the driver alone must hide the row and resize the
  // window.
  EXPECT_FALSE(content.InputChannelRow().IsVisible());
  EXPECT_LT(dialog->ContentView()->Height(), tall);
  EXPECT_EQ(dialog->ContentView()->Size(), content.Size());

  // The FX chain menu: "No FX", then the sequencer tracks.
  ASSERT_NE(content.FxChainMenu(), nullptr);
  const TStringList chains = content.FxChainMenu()->PopupEntryTexts();
  ASSERT_EQ(chains.Count(), 1 + mpRecordingSong->SequencerTrackCount());
  EXPECT_EQ(Utf8(chains[0]), "No FX");
  for (int track = 0; track < mpRecordingSong->SequencerTrackCount(); ++track) {
    EXPECT_EQ(chains[track + 1], mpRecordingSong->Track(track)->Name());
  }
  // Menu entries are one ahead of the track index because of "No FX": entry 1 links track 0, and
  // entry 0 gives -1, no track.
  content.FxChainMenu()->SelectIndex(1);
  EXPECT_EQ(Manager().LinkedTrackIndex().Value(), 0);
  content.FxChainMenu()->SelectIndex(0);
  EXPECT_EQ(Manager().LinkedTrackIndex().Value(), -1);

  // The extra latency box only with compensation.
  ASSERT_NE(content.ExtraLatencyBox(), nullptr);
  EXPECT_TRUE(content.ExtraLatencyBox()->IsEnabled());
  Manager().CompensateLatencyObservable() = false;
  EXPECT_FALSE(content.ExtraLatencyBox()->IsEnabled());
  Manager().CompensateLatencyObservable() = true;
  EXPECT_TRUE(content.ExtraLatencyBox()->IsEnabled());
  // 500 is the upper limit of the box and 0 the lower one, so a large step beyond either leaves
  // the value as it is.
  Manager().ExtraLatencyObservable() = 500;
  content.ExtraLatencyBox()->StepUpLarge();
  EXPECT_EQ(Manager().ExtraLatencyObservable().Value(), 500);
  Manager().ExtraLatencyObservable() = 0;
  content.ExtraLatencyBox()->StepDownLarge();
  EXPECT_EQ(Manager().ExtraLatencyObservable().Value(), 0);

  // The meter shows the channels of the channel mode.
  Manager().ChannelModeObservable().SetEnumValue(TAudioTypes::kChannelRight);
  EXPECT_EQ(content.LevelMeter().Channels(), TAudioMeterView::kChannelsRight);
}

TEST_F(SampleRecordDialogTest, StartStopActsOnlyWhenReadyAndCancelDiscardsOrCloses) {
  TSampleRecordDialog* dialog = Open();
  // Not ready without a running driver: nothing armed.
  dialog->StartOrStop();
  EXPECT_FALSE(Manager().IsRecording());

  RunDriver(0);
  // The R key starts the take just as the switch does.
  Type(dialog, TKeyboardKey::ForCharacter(u'r', kKeyModifierNone));
  ASSERT_TRUE(Manager().IsRecording());
  const TString take = Manager().TakeFilePath();
  EXPECT_FALSE(take.IsEmpty());
  EXPECT_EQ(Status(*dialog), "Starting... ");
  EXPECT_EQ(Utf8(dialog->Content().CancelButton().Caption()), "Cancel");
  // Waiting for the start: a start or stop is pending, nothing is ready.
  Manager().LoadRecordedSample(true, 0);
  // LoadRecordedSample is called by hand here, as no audio runs that would report the start. It
  // turns the waiting take into a running one.
  EXPECT_TRUE(Manager().StartedObservable().Value());
  // 61 seconds at 44100 Hz, shown as 00:01:01.
  Manager().RecordedFramesObservable() = 44100 * 61;
  EXPECT_EQ(Status(*dialog), "Recording Sample: 00:01:01");
  Type(dialog, TKeyboardKey(kKeyCodeReturn, kKeyModifierNone));
  // IsRecording drops at once, but StartedObservable stays true until the take has ended; that gap
  // is the "Stopping" state.
  EXPECT_FALSE(Manager().IsRecording());
  EXPECT_EQ(Status(*dialog), "Stopping... ");
  // Stopping is pending: Return does nothing.
  dialog->StartOrStop();
  EXPECT_FALSE(Manager().IsRecording());
  EXPECT_FALSE(dialog->Content().StartStopSwitch().IsEnabled());
  // Escape discards the take; the window stays.
  Type(dialog, TKeyboardKey(kKeyCodeEscape, kKeyModifierNone));
  // Cancelling ends the pending stop as well and empties the path of the take, so the next Cancel
  // finds the recorder idle and closes it.
  EXPECT_FALSE(Manager().StartedObservable().Value());
  EXPECT_TRUE(Manager().TakeFilePath().IsEmpty());
  EXPECT_EQ(TSampleRecordDialog::Instance(), dialog);
  EXPECT_EQ(Utf8(dialog->Content().CancelButton().Caption()), "Done");
  // Idle: Cancel closes, the panel hides.
  ViewTest::TViewRig::Mouse(kMouseLeftDown, dialog, false,
                            DialogTest::CentreOf(dialog->Content().CancelButton()));
  {
    // Releasing the button closes the dialog while it is still handling the event. This reference
    // keeps the window alive until Mouse returns, and goes before the instance is checked.
    const TPtr<TWindow> keep(dialog);
    ViewTest::TViewRig::Mouse(kMouseLeftUp, dialog, false,
                              DialogTest::CentreOf(dialog->Content().CancelButton()));
  }
  EXPECT_EQ(TSampleRecordDialog::Instance(), nullptr);
  EXPECT_FALSE(Manager().IsDialogVisible());
}

TEST_F(SampleRecordDialogTest, TheFrameBlinksWhileWaitingAndStaysWhileRecording) {
  RunDriver(0);
  TSampleRecordDialog* dialog = Open();
  TSampleRecordContentView& content = dialog->Content();
  Paint(*dialog);
  EXPECT_FALSE(content.ShowsFrame());
  // Flipping the switch starts a take in the same way as StartOrStop.
  dialog->Content().StartStopSwitch().SetOn(true);
  ASSERT_TRUE(Manager().IsRecording());
  std::vector<bool> frames;
  for (int step = 0; step < 8; ++step) {
    Paint(*dialog);
    frames.push_back(content.ShowsFrame());
    // Steps of 501 ms put two paints into each second: 0, 501, 1002, 1503 and so on fall into
    // seconds 0, 0, 1, 1, which gives the pairs below without ever landing on a boundary.
    sRecorderNow += 501;
  }
  // On for a second, off for a second.
  EXPECT_EQ(frames, (std::vector<bool>{true, true, false, false, true, true, false, false}));
  Manager().LoadRecordedSample(true, 0);
  // Four more steps span an on and an off second of the blinking, so a frame that still blinked
  // would be caught.
  for (int step = 0; step < 4; ++step) {
    Paint(*dialog);
    EXPECT_TRUE(content.ShowsFrame());
    sRecorderNow += 501;
  }
  dialog->CancelOrClose();
  Paint(*dialog);
  EXPECT_FALSE(content.ShowsFrame());
}

TEST_F(SampleRecordDialogTest, ThePatternSyncShowsTheCountdownBar) {
  RunDriver(0);
  // Set before the take starts, which then waits for a pattern instead of starting right away.
  Manager().SyncModeObservable().SetEnumValue(TRecordManagerTypes::kPattern);
  TSampleRecordDialog* dialog = Open();
  dialog->StartOrStop();
  // -1 means that no countdown runs because the song stands still. The bar is visible but empty,
  // and its presence adds the second line break.
  Manager().LinesUntilSyncedStartObservable() = -1;
  EXPECT_EQ(Status(*dialog), "Start the song to begin recording...\n\n");
  EXPECT_TRUE(dialog->Content().ProgressBar().IsVisible());
  EXPECT_EQ(dialog->Content().ProgressBar().Progress(), 0.0f);
  // With 16 of 64 lines to go the bar stands at 1 - 16 / 64 = 0.75.
  Manager().TakeLengthLinesObservable() = 64;
  Manager().LinesUntilSyncedStartObservable() = 16;
  EXPECT_EQ(Status(*dialog), "Starting in 16 lines...\n\n");
  EXPECT_EQ(dialog->Content().ProgressBar().Progress(), 0.75f);
  dialog->CancelOrClose();
  EXPECT_FALSE(Manager().IsRecording());
  EXPECT_EQ(Utf8(dialog->Content().CancelButton().Caption()), "Done");
  // The bar belongs to the sync mode, not to the take: it goes only after the mode is off and the
  // dialog has been painted.
  Manager().SyncModeObservable().SetEnumValue(TRecordManagerTypes::kNone);
  Paint(*dialog);
  EXPECT_FALSE(dialog->Content().ProgressBar().IsVisible());
}

TEST_F(SampleRecordDialogTest, ATakeFileThatCannotBeMadeLeavesTheRecorderIdle) {
  RunDriver(0);
  TSampleRecordDialog* dialog = Open();
  {
    // The inner block puts the normal file access back before the checks. The exception must not
    // escape from StartOrStop, which has to leave nothing armed.
    TRefusingTakeAccess refusing;
    dialog->StartOrStop();
  }
  EXPECT_FALSE(Manager().IsRecording());
  EXPECT_EQ(Status(*dialog), "Hit start to begin recording...");
  EXPECT_EQ(Utf8(dialog->Content().CancelButton().Caption()), "Done");
  const std::vector<std::string>& messages = mRigMessages.mMessages;
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "2: Failed to create a temporary sample file. Recording was aborted.");
}

TEST_F(SampleRecordDialogTest, ClosingKeepsThePlaceForTheNextRecorder) {
  TSampleRecordDialog* dialog = Open();
  dialog->SetClientPosition(TPoint{120, 90});
  // Read back rather than assumed, so the test holds even if the window adjusts the position it
  // was given.
  const TPoint place = dialog->ClientPosition();
  dialog->CancelOrClose();
  EXPECT_EQ(TSampleRecordDialog::Instance(), nullptr);
  EXPECT_FALSE(Manager().IsDialogVisible());
  // Closing is what stores the place; the next recorder reads it when it opens.
  EXPECT_EQ(Prefs().mRecordDialogPosition.Value(), place);
  dialog = Open();
  EXPECT_EQ(dialog->ClientPosition(), place);
  // Hiding the panel (another song) closes the recorder.
  Manager().SetDialogVisible(false);
  EXPECT_EQ(TSampleRecordDialog::Instance(), nullptr);

  // A place off every monitor is forgotten: the recorder opens centred.
  TScreenGeometry geometry;
  // One work area of 1000 x 700 makes {5000, 5000} a place on no monitor, whatever screens the
  // test machine has.
  geometry.mpDesktopWorkArea = [] { return TRect{0, 0, 1000, 700}; };
  geometry.mpMonitorWorkAreaAt = &DialogTest::TestMonitorAt;
  SetScreenGeometry(geometry);
  Prefs().mRecordDialogPosition = TPoint{5000, 5000};
  dialog = Open();
  // The stored place is reset on opening already, not only when the dialog closes.
  EXPECT_EQ(Prefs().mRecordDialogPosition.Value(), (TPoint{-1, -1}));
  const TPoint centred = dialog->ClientPosition();
  EXPECT_LT(centred.mX, 1000);
  EXPECT_LT(centred.mY, 700);
  dialog->CancelOrClose();
  // The screen geometry is global, so the default goes back for the tests that follow.
  SetScreenGeometry(TScreenGeometry());
}

// A whole take as a user makes it: the recorder of the song the engine
// plays, Start, a second of a 440 Hz sine on the input pair, Stop; the
// selected sample then holds it. The test renders the blocks the dummy's
// clock would, with the sine as their input.
class SampleRecordTakeTest : public SampleRecordDialogTest {
 protected:
  static constexpr int kBlock = 256;
  static constexpr int kRate = 44100;

  SampleRecordTakeTest() {
    // Without compensation, latency has no say in which frames the take holds.
    TPlayerPrefs::Instance()->mRecordCompensateLatency = false;
    // The engine plays mpSong, the song of the base fixture, not mpRecordingSong. The take tests
    // therefore open the dialog on mpSong's record manager.
    mEngine.emplace(mpSong.Get(), kRate, kBlock);
    mpEngine = mEngine->Get();
    // Setting the inputs belongs to the Audio role, which this thread takes on until the end of
    // the constructor.
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->SetNumInputs(1);
  }
  ~SampleRecordTakeTest() override {
    // Open recorders go first, then the engine; the base destructor runs after this one and takes
    // down the audio driver and the song.
    mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
    mEngine.reset();
  }
  // Half of full scale. The phase comes from the absolute frame, so the sine runs on without a
  // jump from block to block.
  static float Sine(int64_t frame) {
    return 16384.0f * float(std::sin(2.0 * M_PI * 440.0 * double(frame) / double(kRate)));
  }
  // Blocks of the sine on the left, its negation on the right, the GUI
  // role's commands after each; the allocations the blocks made.
  uint64_t Play(int blocks) {
    uint64_t allocations = 0;
    for (int b = 0; b < blocks; ++b) {
      {
        TScopedThreadRole role(kThreadRoleAudio);
        // Commands sent by the GUI, such as start and stop, reach the engine here, ahead of the
        // block they should apply to.
        TThreadCommunicator::Instance()->ProcessCommands();
        for (int i = 0; i < kBlock; ++i) {
          mInput[size_t(i)] = Sine(mFrame + i);
          mInput[size_t(kBlock + i)] = -Sine(mFrame + i);
        }
        // Both buffers hold the left channel in their first kBlock floats and the right one in the
        // second, and are passed as a single input and output pair.
        const float* inLeft[] = {mInput.data()};
        const float* inRight[] = {mInput.data() + kBlock};
        float* outLeft[] = {mOutput.data()};
        float* outRight[] = {mOutput.data() + kBlock};
        // Counted around Process alone, so that allocations of the commands and of the test itself
        // stay out of the result.
        const uint64_t before = AllocationCounter::ThreadCount();
        mpEngine->Process({inLeft, 1}, {inRight, 1}, {outLeft, 1}, {outRight, 1}, kBlock, nullptr);
        allocations += AllocationCounter::ThreadCount() - before;
        mFrame += kBlock;
      }
      // Runs after the Audio role has ended, so what the engine sent back is handled in the GUI
      // role.
      ProcessPendingCommands();
    }
    return allocations;
  }

  // Optional, so that the engine can be made in the constructor's body and ended before the base
  // fixture is torn down.
  std::optional<TScopedSongEngine> mEngine;
  TPlayerEngine* mpEngine = nullptr;
  std::vector<float> mInput = std::vector<float>(2 * kBlock);
  std::vector<float> mOutput = std::vector<float>(2 * kBlock);
  // Counts on over all calls of Play, which keeps the sine continuous across them.
  int64_t mFrame = 0;
};

TEST_F(SampleRecordTakeTest, StartRecordStopLoadsTheSineIntoTheSampleInOneStep) {
  RunDriver(0);
  // The sine and the durations below are computed with kRate, so a driver at another rate would
  // make the later checks meaningless.
  ASSERT_EQ(Dummy().SampleRate(), kRate);
  // Its rate of 22050 differs from that of the take, which makes it easy to tell which of the two
  // the sample holds.
  AddSample(1000, 1, 16, 22050, [](int, int) { return 7.0f; });
  struct TCase {
    TAudioTypes::TChannelMixMode mMode;
    int mChannels;
  };
  for (const TCase& c : {TCase{TAudioTypes::kChannelLeftAndRight, 2},
                         TCase{TAudioTypes::kChannelRight, 1}}) {
    SCOPED_TRACE(c.mChannels);
    // The mode is chosen before the take starts: both channels give a stereo sample, the right one
    // alone a mono sample.
    mpSong->RecordManager()->ChannelModeObservable().SetEnumValue(c.mMode);
    TSampleRecordDialog* dialog = new TSampleRecordDialog(mpSong->RecordManager(), mpWindow.Get());
    // Lets the engine run idle for two blocks, so the take starts in the middle of playback.
    Play(2);
    dialog->Content().StartStopSwitch().SetOn(true);
    ASSERT_TRUE(mpSong->RecordManager()->IsRecording());
    // The Audio role only fills what the take's feed made beforehand.
    EXPECT_EQ(Play(kRate / kBlock), 0u);
    EXPECT_TRUE(mpSong->RecordManager()->StartedObservable().Value());
    dialog->StartOrStop();
    // The stop is just a command until a block is processed; these four let it reach the engine
    // and the end of the take come back.
    Play(4);
    EXPECT_FALSE(mpSong->RecordManager()->StartedObservable().Value());
    // The take is loaded in the background, so wait for it and then handle the commands it left
    // before looking at the sample.
    WaitFor([this] { return !Handler().IsLoadingSample(); });
    ProcessPendingCommands();
    EXPECT_EQ(LastStepName(), "Load Recorded Sample");
    const TSample::TBuffer& buffer = *Selected().Buffer();
    EXPECT_EQ(buffer.SampleRate(), kRate);
    ASSERT_EQ(buffer.ChannelCount(), c.mChannels);
    // 172 blocks of 256 frames make 44032 frames, nearly a second. Half a second is asked for,
    // since start and stop need not fall on exact frames.
    ASSERT_GT(buffer.FrameCount(), kRate / 2);
    // A sine of 440 Hz: its zero crossings, and the right side negated.
    const float* first = buffer.ChannelData(0);
    int crossings = 0;
    float peak = 0.0f;
    for (int i = 1; i < buffer.FrameCount(); ++i) {
      // Counts a change of sign between neighbours, hence the start at frame 1. A sine crosses
      // zero twice per cycle, so half the count divided by the seconds gives the frequency.
      crossings += (first[i - 1] < 0.0f) != (first[i] < 0.0f);
      peak = std::max(peak, std::fabs(first[i]));
    }
    const double seconds = double(buffer.FrameCount()) / kRate;
    EXPECT_NEAR(crossings / 2.0 / seconds, 440.0, 3.0);
    EXPECT_NEAR(peak, 16384.0f, 10.0f);
    if (c.mChannels == 2) {
      for (int i = 0; i < buffer.FrameCount(); i += 97) {
        // Compared exactly: both sides went through the same conversions, so they may differ in
        // sign alone.
        ASSERT_EQ(buffer.ChannelData(1)[i], -first[i]) << i;
      }
    }
    // One step, which undo takes back whole.
    Undo();
    // Undo brings the old buffer back through the loader too, so it needs the same wait.
    WaitFor([this] { return !Handler().IsLoadingSample(); });
    ProcessPendingCommands();
    // Nothing is left to undo, which shows that the whole take was one step. It also leaves the
    // old sample in place for the second case.
    EXPECT_FALSE(mpSong->CanUndo());
    EXPECT_NE(Selected().Buffer()->SampleRate(), kRate);
    dialog->CancelOrClose();
  }
}

// A take over a sample that holds data: undo gives back exactly its frames,
// whether a file held them, none did (made in memory) or the file's were
// edited since; redo gives back the take.
TEST_F(SampleRecordTakeTest, UndoOfATakeGivesBackTheFramesItReplaced) {
  RunDriver(0);
  enum TOrigin { kInMemory, kFromFile, kEditedFile };
  for (const TOrigin origin : {kInMemory, kFromFile, kEditedFile}) {
    SCOPED_TRACE(int(origin));
    // A pattern between -1000 and 999 that differs between the channels, so swapped or shifted
    // frames can't pass for the old ones.
    TSample& sample = AddSample(
        1000, 2, 16, 22050, [](int c, int i) { return float((i * 37 + c * 11) % 2000 - 1000); });
    if (origin != kInMemory) {
      const std::string path = mFolder + "old" + std::to_string(int(origin)) + ".wav";
      sample.SaveToFile(Text(path), kSampleFileWav, false);
      // Saving alone doesn't tie the sample to the file; the reference makes it a sample whose
      // frames can be found on disk.
      sample.SetSourceFile(Text(path), false);
      ASSERT_TRUE(sample.HasValidFileReference());
    }
    if (origin == kEditedFile) {
      // Done after the reference is set, so the file now holds other frames than the sample, and
      // undo must not simply read it again.
      mpProcessor->AdjustVolume(0.5f);
      ASSERT_TRUE(sample.IsFileReferenceModified());
    }
    // Taken after the edit: undo has to return to the edited frames, not to those first added.
    const std::vector<uint8_t> before = Bytes();
    TSampleRecordDialog* dialog = new TSampleRecordDialog(mpSong->RecordManager(), mpWindow.Get());
    dialog->StartOrStop();
    Play(20);
    dialog->StartOrStop();
    Play(4);
    WaitFor([this] { return !Handler().IsLoadingSample(); });
    ProcessPendingCommands();
    ASSERT_EQ(LastStepName(), "Load Recorded Sample");
    ASSERT_EQ(Selected().Buffer()->SampleRate(), kRate);
    const std::vector<uint8_t> take = Bytes();

    Undo();
    WaitFor([this] { return !Handler().IsLoadingSample(); });
    ProcessPendingCommands();
    EXPECT_EQ(Selected().Buffer()->SampleRate(), 22050);
    EXPECT_EQ(Selected().FrameCount(), 1000);
    // Compares with == inside EXPECT_TRUE, so a failure doesn't print thousands of bytes.
    EXPECT_TRUE(Bytes() == before);

    // The take's own file is no concern of the test: redo must give the same bytes as right after
    // the recording.
    Redo();
    WaitFor([this] { return !Handler().IsLoadingSample(); });
    ProcessPendingCommands();
    EXPECT_EQ(Selected().Buffer()->SampleRate(), kRate);
    EXPECT_TRUE(Bytes() == take);
    dialog->CancelOrClose();
  }
}

TEST_F(SampleRecordTakeTest, ACancelledTakeLeavesTheSample) {
  RunDriver(0);
  AddSample(1000, 1, 16, 22050, [](int i, int) { return float(i); });
  const std::vector<uint8_t> before = Bytes();
  TSampleRecordDialog* dialog = new TSampleRecordDialog(mpSong->RecordManager(), mpWindow.Get());
  dialog->StartOrStop();
  Play(40);
  // Makes sure that the take has really begun; cancelling one that still waits would prove less.
  ASSERT_TRUE(mpSong->RecordManager()->StartedObservable().Value());
  // Read before cancelling, which empties the path; it is needed to check that the file is gone.
  const TString take = mpSong->RecordManager()->TakeFilePath();
  dialog->CancelOrClose();
  // Gives the engine blocks in which to carry out the cancel, and a wrongly loaded take the chance
  // to show itself.
  Play(4);
  WaitFor([this] { return !Handler().IsLoadingSample(); });
  ProcessPendingCommands();
  EXPECT_EQ(Bytes(), before);
  EXPECT_FALSE(mpSong->CanUndo());
  EXPECT_FALSE(TFile(take).Exists());
  // Cancelling during a take discards the take and leaves the window open.
  EXPECT_EQ(TSampleRecordDialog::Instance(), dialog);
}

// "Open Sample Record Dialog..." opens the recorder and a second press
// closes it; over the host's driver it opens nothing and the control bar's
// record switch is off.
TEST_F(SampleRecordDialogTest, TheRecordKeyOpensClosesAndNeverOverTheHostsDriver) {
  // Held by the test as well as by the frame, so the editor outlives its removal at the end.
  const TPtr<TSampleEditorView> editor(new TSampleEditorView(mpRecordingSong.Get()));
  mpFrame->AddChild(editor);
  // Recording needs no input device to be available here: a running driver that isn't the host's
  // is enough to open the dialog.
  RunDriver(-1);
  // Looks the handler up by its operation and calls it directly, so the test doesn't depend on
  // which key is bound to it.
  const auto press = [] { SampleEditorKeyHandler(kSampleOpenRecordDialog)(false, false); };
  press();
  ASSERT_NE(TSampleRecordDialog::Instance(), nullptr);
  EXPECT_TRUE(editor->ControlBar().RecorderIsOpen());
  EXPECT_TRUE(editor->ControlBar().RecordSwitch().IsEnabled());
  press();
  EXPECT_EQ(TSampleRecordDialog::Instance(), nullptr);
  EXPECT_FALSE(editor->ControlBar().RecorderIsOpen());
  // The bar's switch opens and closes it the same way.
  editor->ControlBar().ShowRecorder(true);
  ASSERT_NE(TSampleRecordDialog::Instance(), nullptr);
  EXPECT_TRUE(editor->ControlBar().RecorderIsOpen());
  editor->ControlBar().ShowRecorder(false);
  EXPECT_EQ(TSampleRecordDialog::Instance(), nullptr);
  EXPECT_FALSE(editor->ControlBar().RecorderIsOpen());

  // From here on the audio comes from the plugin host, and neither the key nor the switch may open
  // the recorder.
  TAudioIO::Instance()->StartAudioDevice(kStartPluginHost);
  ASSERT_FALSE(IsSampleRecordingAvailable());
  press();
  EXPECT_EQ(TSampleRecordDialog::Instance(), nullptr);
  EXPECT_FALSE(editor->ControlBar().RecordSwitch().IsEnabled());
  // Called directly, past the disabled switch, to show that ShowRecorder refuses on its own.
  editor->ControlBar().ShowRecorder(true);
  EXPECT_EQ(TSampleRecordDialog::Instance(), nullptr);
  mpFrame->RemoveChild(editor.Get());
}

}  // namespace velmora
