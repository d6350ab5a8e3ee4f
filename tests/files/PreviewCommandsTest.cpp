/*
 * Checks the commands that play an instrument preview or prehear a sample, by running them
 * directly against a test player that records notes, previews, releases and sent commands. The
 * tests set the player's state, such as playing, busy, the distance to the next boundary and the
 * track counts. A command that has to wait is sent to the player with a frame offset, and the test
 * runs it by its index when it wants that moment to come. A preview may also schedule a stop,
 * which stays registered as the pending one until it runs or a newer preview cancels it.
 */
#include "files/FileHandlerTestSupport.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "support/RealtimeProbe.h"

namespace velmora {

class PreviewCommandsTest : public FileHandlerTest {
 protected:
  // The preferences are shared, and one test changes them, so each test starts from these values.
  // The volume of 0.75 differs from full volume, which shows whether a command uses it.
  PreviewCommandsTest() {
    SetFileHandlerPlayer(&mPlayer);
    TPlayerPrefs::Instance()->mPrehearSampleFilesOnMaster = false;
    TPlayerPrefs::Instance()->mPrehearSampleVolume = 0.75f;
  }
  // Runs while mPlayer still exists, as members are destroyed only after this body, so the handler
  // never keeps a pointer to a dead player.
  ~PreviewCommandsTest() override { SetFileHandlerPlayer(nullptr); }

  // Executes a command as the Audio role does, then drops it.
  static void Run(TCommand* command) {
    // The reference held across Execute keeps the command alive while it sends itself for later.
    // Without another holder, the release at the end deletes it, so callers must not use the
    // pointer afterwards.
    command->AddReference();
    command->Execute();
    command->ReleaseReference();
  }

  TTestPlayer mPlayer;
};

TEST_F(PreviewCommandsTest, InstrumentPreviewWaitsForTheNextBeatOnlyWhilePlaying) {
  // Set while the player is stopped, where it must have no effect: the first preview plays
  // although a beat is 1234 frames away.
  mPlayer.mFramesToBoundary = 1234;
  Run(new TFileHandlerTriggerInstrumentPreviewCommand(5, false, kPreviewNextBeat));
  EXPECT_EQ(mPlayer.mNoteCount, 1);  // stopped: at once
  EXPECT_EQ(mPlayer.mSentCount, 0);

  mPlayer.mPlaying = true;
  Run(new TFileHandlerTriggerInstrumentPreviewCommand(5, false, kPreviewNextBeat));
  EXPECT_EQ(mPlayer.mNoteCount, 1);
  ASSERT_EQ(mPlayer.mSentCount, 1);
  // The command waits exactly as long as the player reports until the boundary.
  EXPECT_EQ(mPlayer.mSent[0].mFrameOffset, 1234);
  // Run again on the beat, it plays without waiting.
  mPlayer.RunSent(0);
  ASSERT_EQ(mPlayer.mNoteCount, 2);
  EXPECT_EQ(mPlayer.mSentCount, 1);
  const TTestPlayer::TNote& note = mPlayer.mNotes[1];
  // The note goes to the player's current track and note column, names no single sample (-1) and
  // has the volume from the preferences.
  EXPECT_EQ(note.mTrack, 2);
  EXPECT_EQ(note.mNoteColumn, 4);
  EXPECT_EQ(note.mNote, 48);
  EXPECT_EQ(note.mInstrument, 5);
  EXPECT_EQ(note.mSample, -1);
  EXPECT_FLOAT_EQ(note.mVolume, 0.75f);

  // On the boundary already: at once.
  mPlayer.mFramesToBoundary = 0;
  // Still playing and asked to wait for the bar, but with 0 frames to go there is nothing to wait
  // for.
  Run(new TFileHandlerTriggerInstrumentPreviewCommand(5, false, kPreviewNextBar));
  EXPECT_EQ(mPlayer.mNoteCount, 3);
}

TEST_F(PreviewCommandsTest, StopFollows1500MsLaterAndASecondPreviewCancelsTheFirstStop) {
  // 1.5 seconds in frames: 48000 * 1.5 = 72000 and 44100 * 1.5 = 66150.
  EXPECT_EQ(TFileHandlerTriggerInstrumentPreviewCommand::StopDelayFrames(48000), 72000);
  EXPECT_EQ(TFileHandlerTriggerInstrumentPreviewCommand::StopDelayFrames(44100), 66150);

  // The second argument asks for the stop. The previews of the test above pass false and send
  // none.
  Run(new TFileHandlerTriggerInstrumentPreviewCommand(1, true, kPreviewAtOnce));
  ASSERT_EQ(mPlayer.mSentCount, 1);
  EXPECT_EQ(mPlayer.mSent[0].mFrameOffset, 72000);
  EXPECT_EQ(PendingStopInstrumentPreviewCommand(), mPlayer.Sent(0));

  // The second preview plays on another track, so the release further down shows which of the two
  // stops was at work.
  mPlayer.mCurrentTrack = 1;
  Run(new TFileHandlerTriggerInstrumentPreviewCommand(2, true, kPreviewAtOnce));
  ASSERT_EQ(mPlayer.mSentCount, 2);
  auto* firstStop = static_cast<TFileHandlerStopInstrumentPreviewCommand*>(mPlayer.Sent(0));
  EXPECT_TRUE(firstStop->IsCancelled());
  EXPECT_EQ(PendingStopInstrumentPreviewCommand(), mPlayer.Sent(1));

  // A cancelled stop can't be called back from the player and still arrives. It must not release a
  // note, and it must not clear the pending stop either, which by now belongs to the second
  // preview.
  mPlayer.RunSent(0);
  EXPECT_EQ(mPlayer.mReleaseCount, 0);
  EXPECT_EQ(PendingStopInstrumentPreviewCommand(), mPlayer.Sent(1));
  mPlayer.RunSent(1);
  ASSERT_EQ(mPlayer.mReleaseCount, 1);
  EXPECT_EQ(mPlayer.mReleases[0].mTrack, 1);
  EXPECT_EQ(mPlayer.mReleases[0].mNoteColumn, 4);
  EXPECT_EQ(PendingStopInstrumentPreviewCommand(), nullptr);
}

TEST_F(PreviewCommandsTest, PrehearPlaysOnTheMastersColumn11WhenAskedOrFromAMasterOrSendTrack) {
  struct TCase {
    bool mOnMaster;
    int32_t mCurrentTrack;
    int32_t mTrack;
    int32_t mNoteColumn;
  };
  // Ten tracks, of them master and two sends: the master is track 7.
  const TCase cases[] = {{true, 2, 7, 11}, {false, 2, 2, 4}, {false, 7, 7, 11}, {false, 9, 7, 11}};
  // The last row has the second send, track 9, as the current track. The sample plays on master
  // track 7 there, since only tracks below the master keep their own place.
  for (const TCase& entry : cases) {
    TPlayerPrefs::Instance()->mPrehearSampleFilesOnMaster = entry.mOnMaster;
    mPlayer.mCurrentTrack = entry.mCurrentTrack;
    // Starts the recording over, so entry 0 is the preview of this row.
    mPlayer.mPreviewCount = 0;
    Run(new TFileHandlerTriggerPrehearSampleCommand(-1, 0));
    ASSERT_EQ(mPlayer.mPreviewCount, 1);
    EXPECT_EQ(mPlayer.mPreviews[0].mTrack, entry.mTrack);
    EXPECT_EQ(mPlayer.mPreviews[0].mNoteColumn, entry.mNoteColumn);
    EXPECT_EQ(mPlayer.mPreviews[0].mNote, 48);
    EXPECT_EQ(mPlayer.mPreviews[0].mInstrument, -1);
    // Full volume, although the fixture set the preferences to 0.75: that value applies to
    // instrument previews, not to the command for samples.
    EXPECT_FLOAT_EQ(mPlayer.mPreviews[0].mVolume, 1.0f);
    // The place used is also kept for later queries and has to match the note just played.
    EXPECT_EQ(PrehearTrackIndex(), entry.mTrack);
    EXPECT_EQ(PrehearNoteColumnIndex(), entry.mNoteColumn);
  }
}

TEST_F(PreviewCommandsTest, NothingPlaysWithoutAReadyEngineAndNoReleaseOnARemovedTrack) {
  // With a busy engine both commands have to give up without playing or scheduling, so the sum of
  // the three counters stays 0.
  mPlayer.mBusy = true;
  Run(new TFileHandlerTriggerPrehearSampleCommand(0, 0));
  Run(new TFileHandlerTriggerInstrumentPreviewCommand(0, true, kPreviewAtOnce));
  EXPECT_EQ(mPlayer.mPreviewCount + mPlayer.mNoteCount + mPlayer.mSentCount, 0);
  mPlayer.mBusy = false;

  Run(new TFileHandlerTriggerInstrumentPreviewCommand(0, true, kPreviewAtOnce));
  ASSERT_EQ(mPlayer.mSentCount, 1);
  // Tracks were removed: the master is now track 4, the note was on 2...
  // then 1, which is gone too once only the master is left.
  mPlayer.mTracks = 4;
  // With 4 master and send tracks out of 4 tracks, no ordinary track is left. The note was on
  // track 2, so the stop must find no place for its release.
  mPlayer.mMasterAndSends = 4;
  mPlayer.RunSent(0);
  EXPECT_EQ(mPlayer.mReleaseCount, 0);

  // A busy engine leaves the stop pending.
  Run(new TFileHandlerTriggerInstrumentPreviewCommand(0, true, kPreviewAtOnce));
  mPlayer.mBusy = true;
  mPlayer.RunSent(1);
  EXPECT_EQ(PendingStopInstrumentPreviewCommand(), nullptr);  // it died with its last reference
  SetFileHandlerPlayer(nullptr);
  // Without a player the command just has to return. There is nothing left to check, so getting
  // past this line is the test.
  Run(new TFileHandlerTriggerPrehearSampleCommand(0, 0));
}

TEST_F(PreviewCommandsTest, AnotherInstancesPreviewLeavesThisInstancesStopAlone) {
  Run(new TFileHandlerTriggerInstrumentPreviewCommand(1, true, kPreviewAtOnce));
  ASSERT_EQ(mPlayer.mSentCount, 1);
  auto* stop = static_cast<TFileHandlerStopInstrumentPreviewCommand*>(mPlayer.Sent(0));

  // Player and pending stop belong to an instance. Inside the context below, the same functions
  // therefore reach the other instance's values, and its first look finds no pending stop although
  // this one has its own.
  const int32_t other = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(other);
    TTestPlayer otherPlayer;
    SetFileHandlerPlayer(&otherPlayer);
    EXPECT_EQ(PendingStopInstrumentPreviewCommand(), nullptr);
    Run(new TFileHandlerTriggerInstrumentPreviewCommand(3, true, kPreviewAtOnce));
    EXPECT_EQ(otherPlayer.mNoteCount, 1);
    EXPECT_EQ(PendingStopInstrumentPreviewCommand(), otherPlayer.Sent(0));
    // The other player is local to the block, so it is taken out before it goes. The instance's
    // globals are destroyed only after its context has been left.
    SetFileHandlerPlayer(nullptr);
  }
  DestroyInstanceGlobals(other);

  // The other preview would have cancelled this stop if both shared one pending pointer. Running
  // it afterwards shows that it still releases its note.
  EXPECT_FALSE(stop->IsCancelled());
  EXPECT_EQ(PendingStopInstrumentPreviewCommand(), stop);
  mPlayer.RunSent(0);
  EXPECT_EQ(mPlayer.mReleaseCount, 1);
}

TEST_F(PreviewCommandsTest, PreviewsInTheAudioRoleAllocateNothingAndTakeNoLock) {
  mPlayer.mPlaying = true;
  mPlayer.mFramesToBoundary = 500;
  // The index is read here and entered again inside the probe, so the commands find this
  // instance's player and pending stop there too.
  const int32_t instance = CurrentInstanceIndex();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    TScopedThreadRole role(kThreadRoleAudio);
    // Made where the loads make them.
    TCommand* prehear = new TFileHandlerTriggerPrehearSampleCommand(-1, 0);
    TCommand* preview = new TFileHandlerTriggerInstrumentPreviewCommand(4, true, kPreviewNextBeat);
    // Creating the commands and taking the references comes before Begin, and the releases come
    // after End. Memory is allocated and freed outside the measured span, which leaves only the
    // work of Execute and of the commands it sends.
    prehear->AddReference();
    preview->AddReference();
    probe.Begin();
    prehear->Execute();
    preview->Execute();      // waits for the beat
    mPlayer.RunSent(0);      // plays and schedules its stop
    mPlayer.RunSent(1);      // the stop
    probe.End();
    prehear->ReleaseReference();
    preview->ReleaseReference();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_EQ(counts.mLocks, 0u);
  // Zero allocations and locks would also come from commands that did nothing. These counts show
  // that the sample, the note and its release all went through while the probe was measuring.
  EXPECT_EQ(mPlayer.mPreviewCount, 1);
  EXPECT_EQ(mPlayer.mNoteCount, 1);
  EXPECT_EQ(mPlayer.mReleaseCount, 1);
}

}  // namespace velmora
