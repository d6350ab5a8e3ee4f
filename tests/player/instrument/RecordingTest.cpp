#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/memory/TestHeaps.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/InstanceGlobals.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/RecordManager.h"
#include "model/song/SampleFileAccess.h"
#include "player/engine/DocumentEngineFixture.h"
#include "player/engine/PlayerRecordManager.h"
#include "player/instrument/RecordingTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/RealtimeExpectations.h"

namespace velmora {

namespace {

using MixerTest::kBlock;
using MixerTest::kGroup;
using MixerTest::kMaster;
using MixerTest::kTrack;

using RecordingSupport::InputLeft;
using RecordingSupport::InputRight;

class RecordingTest : public RecordingSupport::TRecordingFixture {
 protected:
  // Blocks rendered while the Audio role's command pool has no command to
  // give; the GUI role runs what came back after them.
  void RenderStarved(int32_t blocks);
  // One block in the Audio role and the GUI role's run after it; how many
  // allocations the block made.
  uint64_t ProcessCountingAllocations();
  // A take opened now records 4 blocks whole; the skip is the latency's.
  void ExpectNextTakeWhole(int64_t skippedFrames);
};

// The latency that left the outputs before the input came back is skipped
// at the start and recorded after the stop; the start is told when the
// skip ends, the end once the tail is in.
TEST_F(RecordingTest, CompensationSkipsTheLatencyAtTheStartAndRecordsItAfterTheStop) {
  struct TCase {
    bool mCompensate;
    int mExtraMs;
    int32_t mRate;
    int64_t mSkip;
  };
  for (const TCase& test : {TCase{true, 10, 44100, 441}, TCase{true, 10, 48000, 480},
                            TCase{false, 10, 44100, 0}, TCase{true, 0, 44100, 0}}) {
    SCOPED_TRACE(testing::Message() << test.mExtraMs << " ms at " << test.mRate);
    {
      TScopedThreadRole role(kThreadRoleAudio);
      mpEngine->SetSampleRate(test.mRate);
    }
    Prefs().mRecordCompensateLatency = test.mCompensate;
    Prefs().mRecordExtraInputLatency = test.mExtraMs;
    Manager().ResetState();
    const int64_t start = Arm();
    Play(1);
    EXPECT_EQ(Manager().StartedObservable().Value(), test.mSkip < kBlock);
    Play(1);
    EXPECT_TRUE(Manager().StartedObservable().Value());
    Play(6);
    const int64_t stop = mFrame;
    Disarm();
    Play(1);
    EXPECT_EQ(Manager().StartedObservable().Value(), test.mSkip >= kBlock);
    EXPECT_EQ(Take().mClosed, test.mSkip < kBlock);
    Play(2);
    EXPECT_FALSE(Manager().StartedObservable().Value());
    EXPECT_TRUE(Take().mClosed);
    ExpectTakeOfInput(start + test.mSkip, stop - start);
  }
}

TEST_F(RecordingTest, TheChannelModeRecordsOneSideAsMonoOrBoth) {
  struct TCase {
    TAudioTypes::TChannelMixMode mMode;
    int mChannels;
    bool mRight;
  };
  for (const TCase& test :
       {TCase{TAudioTypes::kChannelLeft, 1, false}, TCase{TAudioTypes::kChannelRight, 1, true},
        TCase{TAudioTypes::kChannelLeftAndRight, 2, false}}) {
    SCOPED_TRACE(test.mMode);
    Prefs().mRecordInputChannelMode.SetEnumValue(test.mMode);
    Manager().ResetState();
    const int64_t start = Arm();
    Play(3);
    Disarm();
    Play(1);
    EXPECT_EQ(Take().mChannels, test.mChannels);
    ExpectTakeOfInput(start, 3 * kBlock, test.mRight);
  }
}

// The input in place of the linked track's sound, heard while monitoring
// (also when the track is muted) and silenced otherwise; without a linked
// track it is added to the master's pair.
TEST_F(RecordingTest, MonitoringPlaysTheInputThroughTheLinkedTrackOrTheMaster) {
  struct TCase {
    int mLinkedTrack;
    bool mMonitor;
    bool mMuted;
    bool mHeard;
  };
  for (const TCase& test : {TCase{kTrack, true, false, true}, TCase{kTrack, false, false, false},
                            TCase{kTrack, true, true, true}, TCase{-1, true, false, true},
                            TCase{-1, false, false, false}}) {
    SCOPED_TRACE(testing::Message() << "linked " << test.mLinkedTrack << ", monitor "
                                    << test.mMonitor << ", muted " << test.mMuted);
    Manager().LinkedTrackIndex() = test.mLinkedTrack;
    Prefs().mRecordPrehear = test.mMonitor;
    Prefs().mRecordInputChannelMode.SetEnumValue(
        test.mLinkedTrack >= 0 ? TAudioTypes::kChannelRight : TAudioTypes::kChannelLeftAndRight);
    Document(kTrack).SetState(test.mMuted ? TSequencerTrackTypes::kMute
                                          : TSequencerTrackTypes::kActive);
    // The track's own sound, which a linked input replaces.
    if (test.mLinkedTrack >= 0) {
      StartSource(kTrack, 0);
    } else {
      StopSource(kTrack);
    }
    Play(2);
    const float* left = Left(0);
    const float* right = Right(0);
    const int64_t first = mFrame - kBlock;
    // The song's headroom, as every track's sound gets it.
    const float gain = test.mHeard ? mpEngine->PlayerSong().GlobalTrackHeadroom() : 0.0f;
    for (int32_t i = 0; i < kBlock; ++i) {
      const float expectedLeft =
          test.mLinkedTrack >= 0 ? InputRight(first + i) : InputLeft(first + i);
      ASSERT_NEAR(left[i], gain * expectedLeft, 0.01f) << i;
      ASSERT_NEAR(right[i], gain * InputRight(first + i), 0.01f) << i;
    }
  }
}

// A linked track records its chain's output (here its mixer at half
// volume) unless recording dry, which takes the input as it comes.
TEST_F(RecordingTest, ALinkedTrackRecordsAfterItsChainUnlessDry) {
  struct TCase {
    bool mDry;
    float mGain;
  };
  Manager().LinkedTrackIndex() = kTrack;
  Prefs().mRecordInputChannelMode.SetEnumValue(TAudioTypes::kChannelRight);
  SetMixer(kTrack, 0.5f, 0.5f);
  for (const TCase& test : {TCase{false, 0.5f}, TCase{true, 1.0f}}) {
    SCOPED_TRACE(test.mDry ? "dry" : "through the chain");
    Prefs().mRecordDry = test.mDry;
    Manager().ResetState();
    const int64_t start = Arm();
    Play(2);
    Disarm();
    Play(1);
    ASSERT_EQ(Take().mChannels, 1);
    ASSERT_EQ(Take().FrameCount(), 2 * kBlock);
    for (int64_t i = 0; i < 2 * kBlock; ++i) {
      ASSERT_NEAR(Take().mFrames[0][size_t(i)], test.mGain * InputRight(start + i), 0.01f) << i;
    }
  }
}

// An abort ends the take at once: the latency's tail is not recorded and
// no finished notice follows.
TEST_F(RecordingTest, AnAbortPostsNoFinishedNotice) {
  Prefs().mRecordExtraInputLatency = 10;
  Arm();
  Play(4);
  ASSERT_TRUE(Manager().StartedObservable().Value());
  Manager().FinishRecording(true);
  EXPECT_FALSE(Recorder().IsTakeRunning());
  EXPECT_EQ(Recorder().PendingFrames(), 0);
  // A finished notice would clear it again.
  Manager().StartedObservable() = true;
  Play(4);
  EXPECT_TRUE(Manager().StartedObservable().Value());
  EXPECT_EQ(Recorder().PendingFrames(), 0);

  // Once the abort is over, takes run as before.
  Manager().ResetState();
  Manager().StartedObservable() = false;
  const int64_t start = Arm();
  Play(3);
  Disarm();
  Play(2);
  EXPECT_FALSE(Manager().StartedObservable().Value());
  ExpectTakeOfInput(start + 441, 3 * kBlock);
}

// While the GUI role drains nothing, the player renders on past what the
// take's feed holds (some seconds of input): it drops the input that finds
// no block rather than wait. The take still loads, as long as the
// recording ran: what was captured at its own time, silence where input
// was lost, and the loss told. The next take, drained in time, loses
// nothing.
TEST_F(RecordingTest, ATakeThatLostInputKeepsItsTimeWithSilenceInTheGap) {
  // Far more than the feed's seconds.
  constexpr int32_t kStarvedBlocks = 30 * 44100 / kBlock;
  Manager().ResetState();
  const int64_t start = Arm();
  Play(1);
  ASSERT_TRUE(Manager().StartedObservable().Value());
  for (int32_t block = 0; block < kStarvedBlocks; ++block) {
    FillInput();
    RenderOneBlock();
    mFrame += kBlock;
  }
  // Drained again, the take goes on.
  Play(3);
  Disarm();
  Play(2);
  const int64_t rendered = mFrame - 2 * kBlock - start;
  EXPECT_FALSE(Manager().StartedObservable().Value());
  EXPECT_TRUE(Take().mClosed);
  ASSERT_EQ(Take().FrameCount(), rendered);
  ASSERT_GT(Manager().LostFrames(), 0);
  ASSERT_LT(Manager().LostFrames(), rendered);
  // The input numbers its frames from 1: a silent frame is a lost one.
  int64_t silent = 0;
  int64_t firstSilent = -1;
  for (int64_t i = 0; i < rendered; ++i) {
    const float left = Take().mFrames[0][size_t(i)];
    if (left == 0.0f) {
      firstSilent = firstSilent < 0 ? i : firstSilent;
      ++silent;
    } else {
      ASSERT_EQ(left, InputLeft(start + i)) << i;
    }
  }
  EXPECT_EQ(silent, Manager().LostFrames());
  // One gap, between the captured start and the blocks after the drain.
  ASSERT_GT(firstSilent, 0);
  ExpectSilentTakeFrames(firstSilent, silent);
  EXPECT_NE(Take().mFrames[0].back(), 0.0f);

  Manager().ResetState();
  const int64_t next = Arm();
  Play(4);
  Disarm();
  Play(2);
  EXPECT_EQ(Manager().LostFrames(), 0);
  ExpectTakeOfInput(next, 4 * kBlock);
}

// Memory so short that the audio role's command pool has no free command
// and can't grow: the heap refuses, the emergency reserve is used up and
// every free chunk of the pool is taken. Everything comes back at the end.
class TCommandPoolExhaustion {
 public:
  TCommandPoolExhaustion() {
    TScopedThreadRole role(kThreadRoleAudio);
    TCommandPoolAllocator& pool = *TCommandPoolGlobals::Instance()->AudioPool();
    while (void* chunk = pool.Allocate(8)) {
      mChunks.push_back(chunk);
    }
  }
  ~TCommandPoolExhaustion() {
    for (void* chunk : mChunks) TCommandPoolAllocator::Free(chunk);
  }

 private:
  TExhaustedMemoryScope mMemory;
  std::vector<void*> mChunks;
};

void RecordingTest::RenderStarved(int32_t blocks) {
  {
    TCommandPoolExhaustion exhaustion;
    DrainAudioRole();
    for (int32_t block = 0; block < blocks; ++block) {
      FillInput();
      RenderOneBlock();
      mFrame += kBlock;
    }
  }
  ProcessPendingCommands();
}

uint64_t RecordingTest::ProcessCountingAllocations() {
  uint64_t allocations = 0;
  {
    TScopedThreadRole role(kThreadRoleAudio);
    FillInput();
    const uint64_t before = AllocationCounter::ThreadCount();
    ProcessOneBlock();
    allocations = AllocationCounter::ThreadCount() - before;
    mFrame += kBlock;
  }
  ProcessPendingCommands();
  return allocations;
}

void RecordingTest::ExpectNextTakeWhole(int64_t skippedFrames) {
  Manager().ResetState();
  const int64_t next = Arm();
  Play(4);
  Disarm();
  Play(2);
  EXPECT_FALSE(Manager().StartedObservable().Value());
  EXPECT_EQ(Manager().LostFrames(), 0);
  ExpectTakeOfInput(next + skippedFrames, 4 * kBlock);
}

// A take's end that finds no command for its notice stays pending on the
// audio side and goes out on a later block once a command is free, once,
// with the frames the take lost meanwhile (the latency's tail, which found
// no command either); the next take is unaffected.
TEST_F(RecordingTest, AnEndNoticeThatFindsNoCommandGoesOutOnALaterBlock) {
  struct TCase {
    int mExtraMs;
    int64_t mLostFrames;
  };
  // The latency is skipped at the start and its tail lost at the end.
  for (const TCase& test : {TCase{0, 0}, TCase{10, 441}}) {
    SCOPED_TRACE(testing::Message() << test.mExtraMs << " ms");
    Prefs().mRecordExtraInputLatency = test.mExtraMs;
    Manager().ResetState();
    const int64_t start = Arm();
    Play(3);
    ASSERT_TRUE(Manager().StartedObservable().Value());
    const size_t takes = mTakes.mTakes.size();
    Disarm();
    // Past the latency's tail.
    RenderStarved(2);
    EXPECT_TRUE(Manager().StartedObservable().Value());
    EXPECT_FALSE(Take().mClosed);

    EXPECT_EQ(ProcessCountingAllocations(), 0u);
    EXPECT_FALSE(Manager().StartedObservable().Value());
    EXPECT_TRUE(Take().mClosed);
    EXPECT_EQ(Manager().LostFrames(), test.mLostFrames);
    ASSERT_EQ(mTakes.mTakes.size(), takes);
    // The lost tail is silence: the take lasts as long as the recording.
    ASSERT_EQ(Take().FrameCount(), 3 * kBlock);
    ExpectTakeFramesOfInput(0, start + test.mLostFrames, 3 * kBlock - test.mLostFrames);
    ExpectSilentTakeFrames(3 * kBlock - test.mLostFrames, test.mLostFrames);
    // A second notice would clear it again.
    Manager().StartedObservable() = true;
    Play(2);
    EXPECT_TRUE(Manager().StartedObservable().Value());
    Manager().StartedObservable() = false;

    ExpectNextTakeWhole(test.mLostFrames);
  }
}

// A take's start that finds no command for its notice stays pending on the
// audio side and goes out once, on a later block that allocates nothing,
// before the take's end: the manager sees the take begun and can stop it.
// The frames that found no command either are silence in the take; the
// next take is unaffected.
TEST_F(RecordingTest, AStartNoticeThatFindsNoCommandGoesOutOnALaterBlock) {
  struct TCase {
    int mExtraMs;
    int64_t mSkippedFrames;
  };
  // With latency the start is told only once the skip ends, inside the
  // starved blocks.
  for (const TCase& test : {TCase{0, 0}, TCase{10, 441}}) {
    SCOPED_TRACE(testing::Message() << test.mExtraMs << " ms");
    Prefs().mRecordExtraInputLatency = test.mExtraMs;
    Manager().ResetState();
    const int64_t start = Arm();
    const size_t takes = mTakes.mTakes.size();
    RenderStarved(2);
    EXPECT_FALSE(Manager().StartedObservable().Value());
    ASSERT_TRUE(Recorder().IsTakeRunning());

    EXPECT_EQ(ProcessCountingAllocations(), 0u);
    EXPECT_TRUE(Manager().StartedObservable().Value());
    // A second notice would set it again.
    Manager().StartedObservable() = false;
    Play(1);
    EXPECT_FALSE(Manager().StartedObservable().Value());
    Manager().StartedObservable() = true;

    const int64_t lost = 2 * kBlock - test.mSkippedFrames;
    Disarm();
    Play(3);
    EXPECT_FALSE(Manager().StartedObservable().Value());
    EXPECT_TRUE(Take().mClosed);
    ASSERT_EQ(mTakes.mTakes.size(), takes);
    EXPECT_EQ(Manager().LostFrames(), lost);
    // The lost start is silence before what was captured.
    ASSERT_EQ(Take().FrameCount(), lost + 2 * kBlock + test.mSkippedFrames);
    ExpectSilentTakeFrames(0, lost);
    ExpectTakeFramesOfInput(lost, start + test.mSkippedFrames + lost, 2 * kBlock + test.mSkippedFrames);

    ExpectNextTakeWhole(test.mSkippedFrames);
  }
}

// The abort reaches the audio side before the request is withdrawn, and
// may end before it: the line starts in between open no other take.
TEST_F(RecordingTest, NoTakeStartsWhileAnAbortIsUnderWay) {
  Arm();
  Play(2);
  ASSERT_TRUE(Recorder().IsTakeRunning());
  Manager().AbortingObservable() = true;
  // Longer than a line.
  Play(40);
  EXPECT_FALSE(Recorder().IsTakeRunning());
  EXPECT_EQ(Recorder().PendingFrames(), 0);
  // The reset clears the abort first.
  Manager().AbortingObservable() = false;
  Play(40);
  EXPECT_FALSE(Recorder().IsTakeRunning());
  EXPECT_EQ(Recorder().PendingFrames(), 0);
  Manager().RecordingObservable() = false;
  Play(3);
  EXPECT_FALSE(Recorder().IsTakeRunning());
  EXPECT_EQ(Recorder().PendingFrames(), 0);
}

// The chosen pair is metered, a level at full scale sets the clip flag;
// a pair the engine does not have disables the input: levels go to 0 and
// nothing is recorded or heard.
TEST_F(RecordingTest, TheInputIsMeteredAndAPairOutsideTheEnginesIsIgnored) {
  struct TCase {
    int mPair;
    float mGain;
    bool mLevels;
    bool mClipped;
  };
  Prefs().mRecordPrehear = true;
  for (const TCase& test : {TCase{0, 1.0f, true, false}, TCase{1, 1.0f, false, false},
                            TCase{-1, 1.0f, false, false}, TCase{0, 2.0f, true, true}}) {
    SCOPED_TRACE(testing::Message() << "pair " << test.mPair << ", gain " << test.mGain);
    Prefs().mRecordInputChannel = test.mPair;
    mInputGain = test.mGain;
    Manager().ResetInputLevels();
    Manager().ResetState();
    Arm();
    Play(80);
    Disarm();
    Play(1);
    const TRecordManager::TInputLevels levels = Manager().InputLevels();
    EXPECT_EQ(levels.mLeft > 100.0f && levels.mRight > 100.0f, test.mLevels);
    EXPECT_EQ(levels.mLeftPeak > 100.0f && levels.mRightPeak > 100.0f, test.mLevels);
    if (!test.mLevels) {
      EXPECT_EQ(levels.mLeft + levels.mRight + levels.mLeftPeak + levels.mRightPeak, 0.0f);
    }
    EXPECT_EQ(levels.mClipped, test.mClipped);
    EXPECT_EQ(Take().FrameCount() > 0, test.mLevels);
    EXPECT_EQ(Left(0)[kBlock - 1] != 0.0f, test.mLevels);
  }
}

// The panel's levels follow the input while it is shown and fall to
// silence each time it is hidden, however often it comes and goes; a clip
// stays flagged through the hidden blocks until the levels are reset, and
// the reset levels (peaks at -1) fall to silence again with the next block.
TEST_F(RecordingTest, TheLevelsFallToSilenceEachTimeThePanelIsHidden) {
  const auto levelSum = [this] {
    const TRecordManager::TInputLevels levels = Manager().InputLevels();
    return levels.mLeft + levels.mRight + levels.mLeftPeak + levels.mRightPeak;
  };
  const auto clipped = [this] { return Manager().InputLevels().mClipped; };
  // At 40 the numbered input passes full scale within any four blocks.
  for (const float gain : {1.0f, 40.0f, 1.0f, 40.0f}) {
    SCOPED_TRACE(testing::Message() << "gain " << gain);
    mInputGain = gain;
    Manager().SetDialogVisible(true);
    Play(4);
    EXPECT_GT(levelSum(), 100.0f);
    EXPECT_EQ(clipped(), gain > 1.0f);
    Manager().SetDialogVisible(false);
    Play(3);
    EXPECT_EQ(levelSum(), 0.0f);
    EXPECT_EQ(clipped(), gain > 1.0f);
    Manager().ResetInputLevels();
    Play(2);
    EXPECT_EQ(levelSum(), 0.0f);
    EXPECT_FALSE(clipped());
  }
}

// Takes that start, run and stop with their latency, through the linked
// track or alone, meter and monitor: the audio thread's blocks allocate,
// lock and call the system nowhere, and the drains that bring the
// requests (whose queue has a lock of its own) neither allocate nor call
// the system.
TEST_F(RecordingTest, RunningTakesStayRealtime) {
  Prefs().mRecordExtraInputLatency = 10;
  Prefs().mRecordPrehear = true;
  StartSource(kTrack, 0);
  const int32_t instance = CurrentInstanceIndex();
  const size_t takesBefore = mTakes.mTakes.size();
  const auto run = [&](bool countDrains) {
    return TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      TScopedInstanceContext context(instance);
      TThreadManager& threads = *TThreadManager::Instance();
      TThreadCommunicator& communicator = *TThreadCommunicator::Instance();
      for (int32_t round = 0; round < 4; ++round) {
        threads.SetCurrentThreadInfo({kThreadRoleGui, -1});
        Manager().LinkedTrackIndex() = round % 2 ? kTrack : -1;
        Manager().ResetState();
        Arm();
        for (int32_t block = 0; block < 12; ++block) {
          threads.SetCurrentThreadInfo({kThreadRoleGui, -1});
          if (block == 8) {
            Disarm();
          }
          communicator.ProcessCommands();
          FillInput();
          threads.SetCurrentThreadInfo({kThreadRoleAudio, -1});
          // The first round warms up what runs once only.
          const bool counted = round > 0;
          if (counted && countDrains) probe.Begin();
          communicator.ProcessCommands();
          if (counted && countDrains) probe.End();
          if (counted && !countDrains) probe.Begin();
          ProcessOneBlock();
          if (counted && !countDrains) probe.End();
          mFrame += kBlock;
        }
      }
      threads.SetCurrentThreadInfo({kThreadRoleGui, -1});
      communicator.ProcessCommands();
    });
  };
  ExpectNothingCounted(run(false));
  const TRealtimeCounts drains = run(true);
  EXPECT_EQ(drains.mAllocations, 0u);
  if (drains.mSystemCallsWatched) {
    EXPECT_EQ(drains.mSystemCalls, 0u) << drains.mSystemCallsSeen;
  }
  ASSERT_EQ(mTakes.mTakes.size(), takesBefore + 8);
  EXPECT_EQ(Take().FrameCount(), 8 * kBlock);
  EXPECT_TRUE(Take().mClosed);
}

TEST(RecordingSyncPlaceTest, TakeLengthAndLinesToTheSyncPointFollowTheBlockLoop) {
  struct TCase {
    TPlayerRecordManager::TSyncPlace mPlace;
    int32_t mTakeLength;
    int32_t mToSyncPoint;
  };
  // Patterns of 64 lines; loops of 4 lines from line 8.
  const TCase cases[] = {
      {{64, 0, false, 0, 1}, 64, 0},  {{64, 5, false, 0, 1}, 64, 59},
      {{64, 63, false, 0, 1}, 64, 1}, {{64, 3, true, 8, 4}, 8, 5},
      {{64, 8, true, 8, 4}, 4, 4},    {{64, 9, true, 8, 4}, 4, 3},
      {{64, 12, true, 8, 4}, 60, 60}, {{64, 20, true, 8, 4}, 60, 52},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(testing::Message()
                 << "line " << test.mPlace.mLine << ", loop " << test.mPlace.mLoopOn);
    EXPECT_EQ(TPlayerRecordManager::TakeLengthLinesAt(test.mPlace), test.mTakeLength);
    EXPECT_EQ(TPlayerRecordManager::LinesToSyncPointAt(test.mPlace), test.mToSyncPoint);
  }
}

// Two slots of one 16-line bar at 120 BPM, 4 lines per beat: a line lasts
// 5512.5 frames, a slot 88200. The engine plays the song on its own, and
// the song allows synced recording.
class RecordingSyncTest : public RecordingTest {
 protected:
  static constexpr int64_t kFramesPerSlot = 88200;
  static constexpr int64_t kFramesPerLoop = 22050;

  void SetUp() override {
    mPluginMode = false;
    mCreationOptions = TVelmoraSong::kSampleRecording;
    RecordingTest::SetUp();
    MakeSongOfOneBarSlots(*mpDocument, 2);
    Prefs().mRecordSyncMode.SetEnumValue(TRecordManagerTypes::kPattern);
    DrainAudioRole();
  }
  int32_t Line() const { return mpEngine->PlayingLineInPattern(); }
  void PlayUntilLine(int32_t line) {
    for (int guard = 0; Line() != line && guard < 10000; ++guard) {
      Play(1);
    }
    ASSERT_EQ(Line(), line);
  }
};

// Armed in the middle of a pattern, a take waits for the next line 0 (or
// the block loop's start) and starts on its first frame; disarmed, it
// stops on the next one.
TEST_F(RecordingSyncTest, SyncedTakesStartAndStopAtTheSyncLine) {
  struct TCase {
    bool mBlockLoop;
    int64_t mLength;
  };
  for (const TCase& test : {TCase{false, kFramesPerSlot}, TCase{true, kFramesPerLoop}}) {
    SCOPED_TRACE(test.mBlockLoop ? "block loop" : "pattern");
    Manager().ResetState();
    const int64_t played = mFrame;
    {
      TScopedThreadRole role(kThreadRoleAudio);
      mpEngine->SetBlockLoop(false, 4);
      mpEngine->StartPlayingAt(0, 0, true, true);
    }
    PlayUntilLine(5);
    // The loop of lines 4 to 7 starts again after 8 lines.
    int64_t start = played + (test.mBlockLoop ? 2 * kFramesPerLoop : kFramesPerSlot);
    if (test.mBlockLoop) {
      TScopedThreadRole role(kThreadRoleAudio);
      mpEngine->SetBlockLoop(true, 4);
    }
    Arm();
    Play(1);
    EXPECT_EQ(Manager().TakeLengthLinesObservable().Value(), test.mBlockLoop ? 4 : 16);
    EXPECT_EQ(Manager().LinesUntilSyncedStartObservable().Value(),
              (test.mBlockLoop ? 8 : 16) - Line());
    EXPECT_FALSE(Manager().StartedObservable().Value());
    PlayUntilLine(test.mBlockLoop ? 4 : 0);
    PlayUntilLine(test.mBlockLoop ? 5 : 1);
    EXPECT_TRUE(Manager().StartedObservable().Value());
    // Now the lines until the take may stop.
    EXPECT_EQ(Manager().LinesUntilSyncedStartObservable().Value(),
              (test.mBlockLoop ? 8 : 16) - Line());
    Disarm();
    Play(1);
    EXPECT_TRUE(Manager().StartedObservable().Value());
    PlayUntilLine(test.mBlockLoop ? 4 : 0);
    Play(1);
    EXPECT_FALSE(Manager().StartedObservable().Value());
    ExpectTakeOfInput(start, test.mLength);
    {
      TScopedThreadRole role(kThreadRoleAudio);
      mpEngine->StopSong();
    }
  }
}

// Stopping the song ends a synced take that runs: the document's request
// is cleared and the take finishes.
TEST_F(RecordingSyncTest, StoppingTheSongEndsASyncedTake) {
  {
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->StartPlayingAt(0, 0, true, true);
  }
  Play(1);
  const int64_t start = Arm();
  Play(4);
  ASSERT_TRUE(Manager().StartedObservable().Value());
  const int64_t stop = mFrame;
  {
    TScopedThreadRole role(kThreadRoleAudio);
    mpEngine->StopSong();
  }
  ProcessPendingCommands();
  EXPECT_FALSE(Manager().IsRecording());
  Play(1);
  EXPECT_FALSE(Manager().StartedObservable().Value());
  ExpectTakeOfInput(start, stop - start);
}

}  // namespace

}  // namespace velmora
