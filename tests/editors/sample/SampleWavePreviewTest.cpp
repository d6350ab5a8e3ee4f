#include "editors/sample/SampleWavePreview.h"

#include <gtest/gtest.h>

#include <cmath>

#include "SampleWaveViewTestSupport.h"
#include "foundation/threads/InstanceGlobals.h"
#include "model/instrument/SampleBuffer.h"
#include "model/song/SequencerTrack.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using WaveViewTest::TTestEngine;

// The waveform view's previews played by the instance's engine: each
// preview is measured in the frames the engine renders until its stop ran.
class SampleWavePreviewTest : public SampleWaveViewTest {
 protected:
  SampleWavePreviewTest() { mpEngine = std::make_unique<TTestEngine>(mpSong.Get()); }
  ~SampleWavePreviewTest() override {
    if (mpView) mpFrame->RemoveChild(mpView.Get());
    mpView = nullptr;
    mpEngine.reset();
  }

  // A stereo sample of a steady level on both channels, selected and shown,
  // and known to the engine.
  TSample& AddPlayable(int frames, bool looped = false, int rate = 44100) {
    TSample& sample = AddSample(frames, 2, 16, rate, [](int, int) { return 8000.0f; });
    if (looped) sample.LoopMode().SetEnumValue(TAudioTypes::TLoopMode::kForward);
    MakeView();
    mpEngine->Blocks(1);
    return sample;
  }
  // Renders until the view's preview ended; the frames rendered by then,
  // from the block in which the trigger ran.
  int FramesUntilStopped(int limit = 400000) {
    int frames = 0;
    mpEngine->Blocks(1);
    EXPECT_TRUE(View().IsPreviewPlaying());
    for (frames = TTestEngine::kBlock; frames < limit && View().IsPreviewPlaying();
         frames += TTestEngine::kBlock) {
      mpEngine->Blocks(1);
    }
    return frames;
  }
  float Peak(const float* data) const {
    float peak = 0.0f;
    for (int i = 0; i < TTestEngine::kBlock; ++i) peak = std::max(peak, std::fabs(data[i]));
    return peak;
  }

  std::unique_ptr<TTestEngine> mpEngine;
};

// The stop falls within the block where the played frames run out.
TEST_F(SampleWavePreviewTest, PlaySampleStopsWhereItsFramesRunOut) {
  struct TCase {
    int mFrames;
    bool mLooped;
    int mPlayed;
    int mRate = 44100;
  };
  // Looped samples shorter than two seconds of output loop on until then,
  // at any rate of their own; the engine runs at 44100 Hz.
  const TCase cases[] = {{22050, true, 88200},          {100000, true, 100000},
                         {22050, false, 22050},         {22050, true, 88200, 88200},
                         {300000, true, 150000, 88200}, {88200, false, 44100, 88200},
                         {22050, true, 88200, 22050}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mFrames << " frames at " << c.mRate);
    AddPlayable(c.mFrames, c.mLooped, c.mRate);
    View().PlaySample();
    const int played = FramesUntilStopped();
    EXPECT_GE(played, c.mPlayed);
    EXPECT_LT(played, c.mPlayed + TTestEngine::kBlock);
    // The voice ended with it.
    mpEngine->Blocks(8);
    const TSampleWavePreviewState& state = View().PreviewState();
    EXPECT_FALSE(mpEngine->Song().IsNoteColumnActive(state.mTrack, state.mColumn));
  }
}

TEST_F(SampleWavePreviewTest, PlaySelectionPlaysTheRangeTheCursorToTheVisibleEndOrTheView) {
  struct TCase {
    TRange<int> mSelection;
    int mPlayed;
  };
  // The display shows [10000, 30000).
  const TCase cases[] = {{{15000, 15000}, 15000}, {{12000, 16000}, 4000}, {{-1, -1}, 20000}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mPlayed);
    TSample& sample = AddPlayable(44100);
    sample.SetDisplayRange(TRange<int>{10000, 30000});
    sample.SetSelectionRange(c.mSelection);
    View().PlaySelection();
    const int played = FramesUntilStopped();
    EXPECT_GE(played, c.mPlayed);
    EXPECT_LT(played, c.mPlayed + TTestEngine::kBlock);
  }
}

TEST_F(SampleWavePreviewTest, TheLeftChannelSelectedPlaysHardLeft) {
  TSample& sample = AddPlayable(44100);
  sample.SetSelectionRange(TRange<int>{0, 40000});
  sample.SetSelectedChannel(TAudioTypes::kChannelLeft);
  View().PlaySelection();
  mpEngine->Blocks(4);
  EXPECT_GT(Peak(mpEngine->Left()), 0.01f);
  EXPECT_EQ(Peak(mpEngine->Right()), 0.0f);
}

// The second trigger cuts the first note; the first preview's stop, due
// two seconds after it, finds itself cancelled.
TEST_F(SampleWavePreviewTest, PlayingTwiceRestartsAndTheOldStopDoesNothing) {
  AddPlayable(22050, true);
  View().PlaySample();
  mpEngine->Blocks(100);
  ASSERT_TRUE(View().IsPreviewPlaying());
  View().PlaySample();
  const int played = FramesUntilStopped();
  EXPECT_GE(played, 88200);
  EXPECT_LT(played, 88200 + TTestEngine::kBlock);
}

TEST_F(SampleWavePreviewTest, StopAndPlayStopEndThePreviewAtOnce) {
  AddPlayable(22050, true);
  View().PlayStopSelection();
  mpEngine->Blocks(2);
  EXPECT_TRUE(View().IsPreviewPlaying());
  View().PlayStopSelection();
  mpEngine->Blocks(1);
  EXPECT_FALSE(View().IsPreviewPlaying());
  View().PlaySample();
  mpEngine->Blocks(2);
  View().StopPlaying();
  mpEngine->Blocks(1);
  EXPECT_FALSE(View().IsPreviewPlaying());
  mpEngine->Blocks(8);
  const TSampleWavePreviewState& state = View().PreviewState();
  EXPECT_FALSE(mpEngine->Song().IsNoteColumnActive(state.mTrack, state.mColumn));
}

// A beat-synced sample of 16 lines lasts 16 lines at the song's tempo
// whatever its own length.
TEST_F(SampleWavePreviewTest, ABeatSyncedSampleStopsWhereItsSyncedPlaybackEnds) {
  TSample& sample = AddPlayable(30000);
  sample.BeatSyncIsActive() = true;
  sample.BeatSyncLines() = 16;
  mpEngine->Blocks(1);
  const double lines = mpEngine->Engine().FramesPerLine() * 16;
  View().PlaySample();
  const int played = FramesUntilStopped();
  EXPECT_GE(played, int(lines) - 1);
  EXPECT_LT(played, int(lines) + TTestEngine::kBlock);
}

TEST_F(SampleWavePreviewTest, PreviewsGoToTheMasterOrTheCurrentTrack) {
  // Two sequencer tracks, the master and a send.
  mpSong->SetNumberOfTracks(2, 2);
  AddPlayable(4410);
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  const int master = mpSong->SequencerTrackCount();
  struct TCase {
    bool mOnMaster;
    int mSelectedTrack;
    int mTrack;
    int mColumn;
  };
  ASSERT_EQ(master, 2);
  const TCase cases[] = {{true, 1, master, 10},
                         {false, 1, 1, 0},
                         {false, master, master, 10},
                         {false, master + 1, master, 10}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mSelectedTrack);
    prefs.mSampleEditorPrehearSampleFilesOnMaster = c.mOnMaster;
    mpSong->SetSelectedTrackIndex(c.mSelectedTrack);
    mpEngine->Blocks(1);
    View().PlaySample();
    mpEngine->Blocks(1);
    EXPECT_EQ(View().PreviewState().mTrack, c.mTrack);
    EXPECT_EQ(View().PreviewState().mColumn, c.mColumn);
    EXPECT_TRUE(mpEngine->Song().IsNoteColumnActive(c.mTrack, c.mColumn));
    View().StopPlaying();
    mpEngine->Blocks(8);
  }
}

// The preference is the GUI's: a preview plays where it said when the
// preview was asked for, not where it says when the Audio role runs it.
TEST_F(SampleWavePreviewTest, ThePlaceIsTakenWhenThePreviewIsAskedFor) {
  mpSong->SetNumberOfTracks(2, 2);
  AddPlayable(4410);
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  const int master = mpSong->SequencerTrackCount();
  mpSong->SetSelectedTrackIndex(1);
  mpEngine->Blocks(1);
  for (const bool onMaster : {true, false}) {
    SCOPED_TRACE(onMaster);
    prefs.mSampleEditorPrehearSampleFilesOnMaster = onMaster;
    View().PlaySample();
    prefs.mSampleEditorPrehearSampleFilesOnMaster = !onMaster;
    mpEngine->Blocks(1);
    EXPECT_EQ(View().PreviewState().mTrack, onMaster ? master : 1);
    View().StopPlaying();
    mpEngine->Blocks(8);
  }
  prefs.mSampleEditorPrehearSampleFilesOnMaster = true;
}

// The note starts late by the master's compensation offset; its end
// comes as much later, so the whole range still plays.
TEST_F(SampleWavePreviewTest, TheStopWaitsForTheNotesCompensationDelay) {
  AddPlayable(22050);
  const int master = mpSong->SequencerTrackCount();
  mpEngine->Song().Track(master)->SetCompensationOffset(3000);
  View().PlaySample();
  const int played = FramesUntilStopped();
  EXPECT_GE(played, 22050 + 3000);
  EXPECT_LT(played, 22050 + 3000 + TTestEngine::kBlock);
}

TEST_F(SampleWavePreviewTest, AnIndexThePlayerDoesNotHoldPlaysNothing) {
  AddPlayable(4410);
  const TPtr<TSampleWavePreviewState> state(new TSampleWavePreviewState);
  for (const int instrument : {5, -3}) {
    const TPtr<TCommand> trigger(new TSampleWaveViewTriggerSampleCommand(
        state.Get(), instrument, 0, false, TSamplePreviewRange{0, 4410}));
    TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, trigger.Get());
  }
  const TPtr<TCommand> trigger(new TSampleWaveViewTriggerSampleCommand(
      state.Get(), 0, 7, false, TSamplePreviewRange{0, 4410}));
  TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, trigger.Get());
  mpEngine->Blocks(2);
  EXPECT_FALSE(state->mPlaying);
  EXPECT_FALSE(mpEngine->Song().IsNoteColumnActive(state->mTrack, state->mColumn));
}

// The commands hold the preview's state, not the view: a view gone while
// they wait is never touched (AddressSanitizer), and the note still ends.
TEST_F(SampleWavePreviewTest, AViewDestroyedWithPendingCommandsIsNotTouched) {
  AddPlayable(4410);
  const TPtr<TSampleWavePreviewState> state(&View().PreviewState());
  View().PlaySample();
  mpFrame->RemoveChild(mpView.Get());
  mpView = nullptr;
  mpEngine->Blocks(2);
  EXPECT_TRUE(state->mPlaying);
  mpEngine->Blocks(30);
  EXPECT_FALSE(state->mPlaying);
  EXPECT_FALSE(mpEngine->Song().IsNoteColumnActive(state->mTrack, state->mColumn));
}

// Each view keeps its own stop: a second view's preview leaves the first
// one's scheduled end in place, so a looped preview still ends.
TEST_F(SampleWavePreviewTest, AnotherViewsPreviewKeepsThisViewsStop) {
  AddPlayable(22050, true);
  const TPtr<TSampleWaveView> other(new TSampleWaveView(mpSong.Get()));
  View().PlaySample();
  mpEngine->Blocks(4);
  other->PlaySample();
  other->StopPlaying();
  const int played = FramesUntilStopped();
  EXPECT_LT(played, 88200 + TTestEngine::kBlock);
}

// Two views (as two instances have) preview at once while the song
// renders on an audio thread of its own: each looped preview still ends
// by its own scheduled stop, the states crossing only through atomics and
// the command queues (AddressSanitizer here; a race shows under
// ThreadSanitizer).
TEST_F(SampleWavePreviewTest, TwoViewsPreviewingAgainstAnAudioThreadBothEnd) {
  AddPlayable(22050, true);
  const TPtr<TSampleWaveView> other(new TSampleWaveView(mpSong.Get()));
  int playing = 0;
  {
    // Held a few blocks ahead: between two turns far less than the two
    // seconds a preview lasts can pass, however the turns are scheduled.
    TScopedAudioThread audio(*mpEngine, CurrentInstanceIndex(), 4);
    for (int i = 0; i < 40; ++i) {
      audio.WaitForBlocks(1);
      // Its trigger of two turns ago ran (the second wait since ended a
      // block begun after the post), and nothing of it was posted since.
      TSampleWaveView& view = i % 2 ? View() : *other;
      playing += view.IsPreviewPlaying();
      view.PlaySample();
      if (i == 20) other->StopPlaying();
    }
    // Two seconds of output after the last trigger, and a margin.
    audio.WaitForBlocks(88200 / TTestEngine::kBlock + 8);
  }
  // Seen playing from the third turn on, but where the stopped one was
  // next due: the other view's triggers leave each one's preview alone.
  EXPECT_EQ(playing, 40 - 2 - 1);
  EXPECT_FALSE(View().IsPreviewPlaying());
  EXPECT_FALSE(other->IsPreviewPlaying());
}

// The middle button bypasses the draw tool: it places the cursor and its
// release plays from there to the visible end.
TEST_F(SampleWavePreviewTest, AMiddleClickPlacesTheCursorAndPlaysFromIt) {
  TSample& sample = AddPlayable(44100);
  Prefs().mDrawToolEnabled = true;
  const std::vector<uint8_t> before = Bytes();
  const int x = View().PixelOfFrame(30000);
  const int y = View().AbsoluteRect().mY + kH / 2;
  SetMouseCapture(&View(), x, y, 0x80);
  View().OnMiddleMouseDown(x, y, 0x80);
  View().OnMiddleMouseUp(x, y, 0);
  ReleaseMouseCapture(x, y, 0);
  const int cursor = sample.SelectionRange().mMin;
  EXPECT_EQ(sample.SelectionRange().mMax, cursor);
  EXPECT_NEAR(cursor, 30000, 80);
  EXPECT_EQ(Bytes(), before);
  const int played = FramesUntilStopped();
  EXPECT_GE(played, 44100 - cursor);
  EXPECT_LT(played, 44100 - cursor + TTestEngine::kBlock);
  Prefs().mDrawToolEnabled = false;
}

TEST_F(SampleWavePreviewTest, TheAudioRoleAllocatesNothing) {
  AddPlayable(22050, true);
  const int32_t instance = CurrentInstanceIndex();
  TTestEngine& engine = *mpEngine;
  // Posted in the GUI role; run, rescheduled and stopped in the Audio role.
  for (int i = 0; i < 4; ++i) View().PlaySample();
  const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
    TScopedInstanceContext context(instance);
    probe.Begin();
    engine.Blocks(400);
    probe.End();
  });
  EXPECT_EQ(counts.mAllocations, 0u);
  EXPECT_FALSE(View().IsPreviewPlaying());
}

}  // namespace

}  // namespace velmora
