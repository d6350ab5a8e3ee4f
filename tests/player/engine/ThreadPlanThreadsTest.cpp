#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "ThreadPlanTestSupport.h"
#include "player/engine/EngineTestSupport.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineWorkers.h"

namespace velmora {

namespace {

using ThreadPlanTest::kMaster;
using ThreadPlanTest::MixedSong;
using ThreadPlanTest::RenderBlocks;
using ThreadPlanTest::TFakePlanSong;

constexpr int32_t kFrames = 64;

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TPlayerEngineThreadPlanTracks IndependentTracks(int32_t count) {
  TPlayerEngineThreadPlanTracks tracks(static_cast<size_t>(count) + 1);
  for (TPlayerEngineThreadPlanTrack& track : tracks) {
    track.mDevices = 1;
  }
  tracks.back().mKind = kMaster;
  return tracks;
}

// The song rendered on the audio thread alone.
std::vector<float> Reference(const TPlayerEngineThreadPlanTracks& tracks, int32_t blocks) {
  TFakePlanSong song(tracks);
  TPlayerEngineThreads threads(&song);
  threads.CreateWorkerThreads(1, kFrames);
  return RenderBlocks(threads, blocks, kFrames);
}

void ExpectSameAudio(const std::vector<float>& actual, const std::vector<float>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  size_t differing = 0;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (std::fabs(actual[i] - expected[i]) > 1e-5f * std::max(1.0f, std::fabs(expected[i]))) {
      ++differing;
    }
  }
  EXPECT_EQ(differing, 0u);
}

TEST(PlayerEngineWorkers, StartThroughTheThreadEntryAndRenderEveryTrackOnce) {
  const std::string before = EngineTest::LogText();
  TFakePlanSong song(MixedSong());
  TPlayerEngineThreads threads(&song);
  threads.CreateWorkerThreads(3, kFrames);
  ASSERT_EQ(threads.WorkerCount(), 3);
  EXPECT_FALSE(threads.IsSingleThreaded());
  const std::string log = EngineTest::LogText().substr(before.size());
  EXPECT_EQ(Count(log, "Creating slave threads..."), 1u);
  EXPECT_EQ(Count(log, "3 Audio CPUs are enabled. "), 1u);
  EXPECT_EQ(Count(log, " physical CPUs are available."), 1u);

  RenderBlocks(threads, 1, kFrames);
  // Plan 0 of an idle song: every track on a worker, the master on none.
  EXPECT_EQ(threads.ChosenPlan(), 0);
  for (int32_t track = 0; track < 7; ++track) {
    SCOPED_TRACE(track);
    if (track == 5) {
      EXPECT_EQ(song.mRenders[track], 0);
    } else {
      EXPECT_EQ(song.mRenders[track], 1);
      EXPECT_GE(song.mRenderedBy[track], 0);
    }
  }
  // The group and the send go with the tracks feeding them.
  EXPECT_EQ(song.mRenderedBy[2], song.mRenderedBy[0]);
  EXPECT_EQ(song.mRenderedBy[6], song.mRenderedBy[0]);
  EXPECT_EQ(song.mRenderedBy[1], song.mRenderedBy[0]);
  EXPECT_EQ(song.mRenderedBy[4], song.mRenderedBy[3]);
  EXPECT_EQ(song.mWorkerRendersOutsideMode.load(), 0);
}

TEST(PlayerEngineWorkers, OneThreadOrOneTrackRendersOnTheAudioThread) {
  {
    const std::string before = EngineTest::LogText();
    TFakePlanSong song(MixedSong());
    TPlayerEngineThreads threads(&song);
    threads.CreateWorkerThreads(1, kFrames);
    EXPECT_EQ(threads.WorkerCount(), 0);
    EXPECT_TRUE(threads.IsSingleThreaded());
    EXPECT_EQ(EngineTest::LogText().size(), before.size());
    RenderBlocks(threads, 1, kFrames);
    EXPECT_EQ(threads.MainContext().Plan(0), (std::vector<int32_t>{0, 1, 2, 3, 4, 6}));
    for (int32_t track : {0, 1, 2, 3, 4, 6}) {
      EXPECT_EQ(song.mRenderedBy[track], -1) << track;
    }
  }
  {
    // A song of its master alone: four workers, and nothing for them.
    TFakePlanSong song(IndependentTracks(0));
    TPlayerEngineThreads threads(&song);
    threads.CreateWorkerThreads(4, kFrames);
    EXPECT_EQ(threads.WorkerCount(), 4);
    EXPECT_TRUE(threads.IsSingleThreaded());
    std::vector<float> left(kFrames), right(kFrames);
    EXPECT_FALSE(threads.RenderTracks(kFrames, left.data(), right.data()));
    for (int32_t w = 0; w < 4; ++w) {
      EXPECT_TRUE(threads.Worker(w).Plan(0).empty());
    }
  }
}

TEST(PlayerEngineWorkers, TwoToFourThreadsRenderWhatOneRenders) {
  struct TCase {
    const char* mName;
    float mFeederLoad;
    int32_t mPlan;
  };
  // Idle tracks keep plan 0 (groups with their feeders); loaded feeders
  // of one group make plan 1 (the group after the workers) the cheaper.
  const TCase cases[] = {{"plan 0", 0.0f, 0}, {"plan 1", 1.0f, 1}};
  for (const TCase& c : cases) {
    TPlayerEngineThreadPlanTracks tracks = MixedSong();
    tracks[0].mLoadPercent = c.mFeederLoad;
    tracks[1].mLoadPercent = c.mFeederLoad;
    const std::vector<float> expected = Reference(tracks, 12);
    for (int32_t workers = 2; workers <= 4; ++workers) {
      SCOPED_TRACE(std::string(c.mName) + ", " + std::to_string(workers) + " threads");
      TFakePlanSong song(tracks);
      TPlayerEngineThreads threads(&song);
      threads.CreateWorkerThreads(workers, kFrames);
      EXPECT_EQ(threads.ChosenPlan(), c.mPlan);
      ExpectSameAudio(RenderBlocks(threads, 12, kFrames), expected);
      EXPECT_EQ(song.mWrongThreads.load(), 0);
      if (c.mPlan == 1) {
        EXPECT_NE(song.mRenderedBy[0], song.mRenderedBy[1]);
        EXPECT_EQ(song.mRenderedBy[2], -1);
        EXPECT_EQ(song.mRenderedBy[6], -1);
      }
    }
  }
}

TEST(PlayerEngineWorkers, MoreThreadsBetweenBlocksTakeOverTheNextBlock) {
  const TPlayerEngineThreadPlanTracks tracks = IndependentTracks(8);
  const std::vector<float> expected = Reference(tracks, 6);
  TFakePlanSong song(tracks);
  TPlayerEngineThreads threads(&song);
  threads.CreateWorkerThreads(2, kFrames);
  std::vector<float> rendered = RenderBlocks(threads, 3, kFrames);
  EXPECT_EQ(std::set<int32_t>(song.mRenderedBy.begin(), song.mRenderedBy.end() - 1).size(), 2u);

  // What the thread count preference does while playing, between blocks.
  threads.StopWorkerThreads();
  EXPECT_EQ(threads.WorkerCount(), 0);
  threads.CreateWorkerThreads(4, kFrames);
  ASSERT_EQ(threads.WorkerCount(), 4);
  const std::vector<float> more = RenderBlocks(threads, 3, kFrames);
  rendered.insert(rendered.end(), more.begin(), more.end());
  const std::set<int32_t> by(song.mRenderedBy.begin(), song.mRenderedBy.end() - 1);
  EXPECT_EQ(by.size(), 4u);
  EXPECT_EQ(by.count(-1), 0u);
  ExpectSameAudio(rendered, expected);
}

std::atomic<int32_t> gReports{0};
std::atomic<const char*> gReportedThread{nullptr};

void RecordReport(const char* thread) {
  gReportedThread.store(thread);
  ++gReports;
}

TEST(PlayerEngineWorkers, AWorkerThatThrowsIsReportedAndTheBlockEnds) {
  gReports = 0;
  SetUnhandledExceptionReporter(&RecordReport);
  TFakePlanSong song(MixedSong());
  TPlayerEngineThreads threads(&song);
  threads.CreateWorkerThreads(3, kFrames);
  ASSERT_EQ(threads.WorkerCount(), 3);
  song.mThrowingTrack = 3;
  // Returns: the failing worker still signalled its done event.
  RenderBlocks(threads, 1, kFrames);
  EXPECT_EQ(gReports.load(), 1);
  EXPECT_STREQ(gReportedThread.load(), "AUDIO SLAVES");
  // The tracks of the others were rendered once; the mixer goes on with
  // the audio thread alone.
  EXPECT_EQ(song.mRenders[0], 1);
  EXPECT_EQ(threads.WorkerCount(), 0);
  EXPECT_TRUE(threads.IsSingleThreaded());
  RenderBlocks(threads, 1, kFrames);
  for (int32_t track : {0, 1, 2, 3, 4, 6}) {
    EXPECT_EQ(song.mRenderedBy[track], -1) << track;
  }
  EXPECT_EQ(gReports.load(), 1);
  SetUnhandledExceptionReporter(nullptr);
}

// Tracks that do per block what a step says: write a value into the sum
// or not, say they produced or not, scribble on work A or not, throw after
// writing. Work A handed over as cleared must hold +0.0.
class TScriptedSumSong : public TFakePlanSong {
 public:
  struct TStep {
    int32_t mFrames;
    float mValue;  // 0: nothing written
    bool mProduced;
    bool mThrows;
    float mWork;  // 0: work A left alone
  };
  using TFakePlanSong::TFakePlanSong;
  bool RenderTrack(int32_t, float* aLeft, float* aRight, float*, float*, float* sumLeft,
                   float* sumRight, int32_t frames, bool, bool& aCleared) override {
    for (int32_t i = 0; i < frames; ++i) {
      if (!aCleared) {
        aLeft[i] = aRight[i] = 0.0f;
      } else if (std::bit_cast<uint32_t>(aLeft[i]) != 0 || std::bit_cast<uint32_t>(aRight[i]) != 0) {
        ++mDirtyWork;
        break;
      }
    }
    mClearedWork += aCleared ? 1 : 0;
    for (int32_t i = 0; mStep.mWork != 0.0f && i < frames; ++i) {
      aLeft[i] = mStep.mWork;
      aRight[i] = -0.0f;
    }
    aCleared = mStep.mWork == 0.0f;
    for (int32_t i = 0; mStep.mValue != 0.0f && i < frames; ++i) {
      sumLeft[i] += mStep.mValue;
      sumRight[i] -= mStep.mValue;
    }
    if (mStep.mThrows) {
      // Says it left A alone, then breaks after writing it.
      for (int32_t i = 0; i < frames; ++i) aLeft[i] = 1.0f;
      throw std::runtime_error("a track that breaks after writing");
    }
    return mStep.mProduced;
  }
  TStep mStep{};
  std::atomic<int32_t> mDirtyWork{0};
  std::atomic<int32_t> mClearedWork{0};
};

// A pass in which no track produced leaves the sums silent and the next
// skips clearing them; whatever a track wrote before a pass that produced
// or broke off is gone the block after, at every block size. Work A the
// same, by what the tracks say they wrote into it.
TEST(PlayerEngineWorkers, EachBlockHandsOnOnlyWhatItsTracksProduced) {
  using TStep = TScriptedSumSong::TStep;
  const TStep steps[] = {
      {64, 0.5f, true, false, 0.0f},   {64, 0.0f, false, false, 0.5f},
      {64, 0.25f, true, false, 0.0f},
      // Produced without writing (a muted track): the last block's sound
      // must not come back.
      {64, 0.0f, true, false, 0.0f},   {64, 0.0f, false, false, 0.0f},
      {32, 0.0f, false, false, 0.25f}, {64, 0.125f, true, false, 0.0f},
      {64, 0.0f, false, false, 0.0f},  {64, 0.125f, false, true, 0.0f},
      {64, 0.0f, true, false, 0.0f},   {128, 0.0f, false, false, 0.0f},
      {128, 0.5f, true, false, 0.75f}, {96, 0.0f, true, false, 0.0f},
      {128, 0.0f, false, false, 0.0f},
  };
  for (const int32_t threadCount : {1, 3}) {
    TScriptedSumSong song(IndependentTracks(4));
    TPlayerEngineThreads threads(&song);
    threads.CreateWorkerThreads(threadCount, kFrames);
    int32_t blockSize = kFrames;
    for (size_t s = 0; s < std::size(steps); ++s) {
      const TStep& step = steps[s];
      // A worker that throws is dropped: only the audio thread's pass.
      if (step.mThrows && threads.WorkerCount() > 0) continue;
      if (step.mFrames > blockSize) {
        blockSize = step.mFrames;
        threads.SetBlockSize(blockSize);
      }
      song.mStep = step;
      std::vector<float> left(size_t(step.mFrames), 0.0f);
      std::vector<float> right(size_t(step.mFrames), 0.0f);
      bool produced = false;
      bool threw = false;
      try {
        produced = threads.RenderTracks(step.mFrames, left.data(), right.data());
      } catch (const std::runtime_error&) {
        threw = true;
      }
      EXPECT_EQ(threw, step.mThrows) << threadCount << " threads, step " << s;
      if (threw) continue;
      EXPECT_EQ(produced, step.mProduced) << threadCount << " threads, step " << s;
      const float expected = step.mProduced ? 4.0f * step.mValue : 0.0f;
      for (int32_t i = 0; i < step.mFrames; ++i) {
        ASSERT_EQ(left[size_t(i)], expected) << threadCount << " threads, step " << s << " frame " << i;
        ASSERT_EQ(right[size_t(i)], -expected) << threadCount << " threads, step " << s << " frame " << i;
      }
    }
    EXPECT_EQ(song.mDirtyWork.load(), 0) << threadCount << " threads";
    // Work A went on cleared most of the time: the skipping is not lost.
    EXPECT_GT(song.mClearedWork.load(), 20) << threadCount << " threads";
  }
}

TEST(PlayerEngineWorkers, RedealsOncePerSecondOfAudioFromTheMeasuredLoads) {
  TFakePlanSong song(IndependentTracks(4));
  TPlayerEngineThreads threads(&song);
  threads.CreateWorkerThreads(2, kFrames);
  ASSERT_EQ(song.mDescriptions, 1);
  auto holder = [&](int32_t track) {
    for (int32_t w = 0; w < threads.WorkerCount(); ++w) {
      for (int32_t held : threads.Worker(w).Plan(0)) {
        if (held == track) {
          return w;
        }
      }
    }
    return -1;
  };
  // Alike: two tracks on each worker.
  EXPECT_EQ(threads.Worker(0).Plan(0).size(), 2u);
  const int32_t first = holder(0);

  // Track 0 grows heavy: the second after the plan re-deals without
  // rebuilding the components, and track 0 gets a worker of its own.
  song.mTracks[0].mLoadPercent = 20.0f;
  for (int32_t i = 0; i < 9; ++i) {
    threads.Prepare(480, 4800);
  }
  EXPECT_EQ(song.mMeasurements, 0);
  EXPECT_EQ(holder(0), first);
  threads.Prepare(480, 4800);
  EXPECT_EQ(song.mMeasurements, 1);
  EXPECT_EQ(song.mDescriptions, 1);
  EXPECT_EQ(threads.Worker(holder(0)).Plan(0), (std::vector<int32_t>{0}));
  EXPECT_EQ(threads.Worker(1 - holder(0)).Plan(0), (std::vector<int32_t>{1, 2, 3}));

  // A request rebuilds at the next block and starts the second anew.
  threads.Prepare(4000, 4800);
  threads.RequestReplan();
  threads.Prepare(480, 4800);
  EXPECT_EQ(song.mDescriptions, 2);
  EXPECT_FALSE(threads.IsReplanRequested());
  threads.Prepare(4000, 4800);
  EXPECT_EQ(song.mMeasurements, 1);
  threads.Prepare(800, 4800);
  EXPECT_EQ(song.mMeasurements, 2);
}

}  // namespace

}  // namespace velmora
