#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ThreadPlanTestSupport.h"
#include "player/engine/PlayerEngineThreadPlan.h"
#include "player/engine/PlayerEngineWorkers.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

using ThreadPlanTest::kGroup;
using ThreadPlanTest::kMaster;
using ThreadPlanTest::kSend;
using ThreadPlanTest::kSeq;
using ThreadPlanTest::MixedSong;
using ThreadPlanTest::TFakePlanSong;

TPlayerEngineThreadPlanTracks Song(std::initializer_list<int32_t> kinds) {
  TPlayerEngineThreadPlanTracks tracks;
  for (int32_t kind : kinds) {
    TPlayerEngineThreadPlanTrack track;
    track.mKind = kind;
    tracks.push_back(track);
  }
  return tracks;
}

struct TComponentCase {
  const char* mName;
  TPlayerEngineThreadPlanTracks mTracks;
  std::vector<int32_t> mPlan0;
  std::vector<int32_t> mPlan1;
};

TEST(ThreadPlanComponents, JoinDependentTracksAndNumberByFirstTrack) {
  std::vector<TComponentCase> cases;
  {
    // Two tracks feeding one group share it in plan 0; in plan 1 the group,
    // the send and the master are one component of the audio thread.
    cases.push_back({"group and send", MixedSong(), {0, 0, 0, 1, 1, 2, 0}, {0, 1, 2, 3, 3, 2, 2}});
  }
  {
    TPlayerEngineThreadPlanTracks tracks = Song({kSeq, kSeq, kSeq, kSeq, kMaster});
    tracks[0].mCanRunOnWorker = false;
    tracks[2].mCanRunOnWorker = false;
    tracks[3].mCanRunOnWorker = false;
    cases.push_back({"pinned tracks", tracks, {0, 1, 0, 0, 2}, {0, 1, 0, 0, 2}});
  }
  {
    // Numbered by the first track met: track 3 joins track 0's component.
    TPlayerEngineThreadPlanTracks tracks = Song({kSeq, kSeq, kSeq, kSeq, kMaster});
    tracks[3].mLinkedTracks = {0};
    cases.push_back({"late link", tracks, {0, 1, 2, 0, 3}, {0, 1, 2, 0, 3}});
  }
  {
    // Plan 1 drops links to tracks that are not sequencer tracks.
    TPlayerEngineThreadPlanTracks tracks = Song({kSeq, kSeq, kGroup, kMaster});
    tracks[0].mLinkedTracks = {2, 1};
    cases.push_back({"links", tracks, {0, 0, 0, 1}, {0, 0, 1, 1}});
  }
  {
    // Parallel edges and targets outside the song change nothing.
    TPlayerEngineThreadPlanTracks tracks = Song({kSeq, kGroup, kMaster, kSend});
    tracks[0].mGroup = 1;
    tracks[0].mSendTargets = {3, 3, 17, -4};
    tracks[0].mLinkedTracks = {1, 99, 0};
    cases.push_back({"odd targets", tracks, {0, 0, 1, 0}, {0, 1, 1, 1}});
  }
  {
    // A master sending to nobody: its own component.
    cases.push_back({"master only", Song({kMaster}), {0}, {0}});
  }
  cases.push_back({"no tracks", {}, {}, {}});

  for (const TComponentCase& c : cases) {
    SCOPED_TRACE(c.mName);
    std::vector<int32_t> map;
    const int32_t count0 = ThreadPlanComponents(c.mTracks, 0, map);
    EXPECT_EQ(map, c.mPlan0);
    EXPECT_EQ(count0, map.empty() ? 0 : *std::max_element(map.begin(), map.end()) + 1);
    const int32_t count1 = ThreadPlanComponents(c.mTracks, 1, map);
    EXPECT_EQ(map, c.mPlan1);
    EXPECT_EQ(count1, map.empty() ? 0 : *std::max_element(map.begin(), map.end()) + 1);
  }
}

TEST(ThreadPlanComponent, CostWeighsLoadWeightAndDevices) {
  struct TTrack {
    float mDevices, mWeight, mLoad;
  };
  struct TCase {
    std::vector<TTrack> mTracks;
    float mCost;
  };
  const TCase cases[] = {
      {{}, 0.0f},
      // no weight: 0.8 load + 0.2 (load + devices)
      {{{3, 0, 0}}, 0.6f},
      {{{2, 0, 400}}, 400.4f},
      // weight: 0.8 load + 0.2 x 10 (load + weight + devices)
      {{{3, 2, 0}}, 10.0f},
      {{{1, 1, 800}}, 2244.0f},
      // sums over the tracks
      {{{1, 0, 400}, {2, 2, 0}}, 0.8f * 400 + 2.0f * (400 + 2 + 3)},
  };
  for (const TCase& c : cases) {
    TPlayerEngineThreadComponent component(0);
    for (size_t i = 0; i < c.mTracks.size(); ++i) {
      component.AddTrack(static_cast<int32_t>(i), c.mTracks[i].mDevices, c.mTracks[i].mWeight,
                         c.mTracks[i].mLoad);
    }
    EXPECT_NEAR(component.Cost(), c.mCost, 0.001f) << c.mTracks.size();
    component.Reset();
    EXPECT_EQ(component.Cost(), 0.0f);
    EXPECT_TRUE(component.Tracks().empty());
  }
}

TEST(ThreadPlanDeal, PrefersTheWorkerThatComesNearestTheAverage) {
  struct TCase {
    std::vector<float> mLoads;
    int32_t mStart;
    float mCost;
    float mAverage;
    int32_t mBest;
  };
  const TCase cases[] = {
      // all alike: the start stays
      {{0, 0, 0}, 1, 5, 10, 1},
      // a worker that stays below the average wins over one past it
      {{6, 0}, 0, 5, 8, 1},
      // the nearest to the average
      {{0, 2}, 0, 4, 7, 1},
      {{3, 0}, 1, 4, 5, 1},
      {{9, 9, 1}, 0, 2, 6, 2},
      {{1, 9, 9}, 2, 2, 6, 0},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DealThreadPlanComponent(c.mLoads.data(), static_cast<int32_t>(c.mLoads.size()),
                                      c.mStart, c.mCost, c.mAverage),
              c.mBest)
        << c.mStart << " " << c.mCost;
  }
}

// The plan over contexts without threads.
class ThreadPlanFixture : public ::testing::Test {
 protected:
  void Plan(TPlayerEngineThreadPlanTracks tracks, int32_t workers) {
    mpSong = std::make_unique<TFakePlanSong>(tracks);
    mMain = new TPlayerEngineThreadContext(mpSong.get(), -1);
    mWorkers.clear();
    mWorkerList.clear();
    for (int32_t i = 0; i < workers; ++i) {
      mWorkers.emplace_back(new TPlayerEngineThreadContext(mpSong.get(), i));
      mWorkerList.push_back(mWorkers.back().Get());
    }
    mPlan.BuildComponents(tracks);
    mPlan.MeasureComponents(tracks);
    mPlan.AssignComponents(*mMain, mWorkerList);
    mPlan.ChoosePlan(*mMain, mWorkerList);
  }
  // The worker holding the track in the plan, -1 the audio thread, -2 none.
  int32_t Holder(int32_t plan, int32_t track) const {
    auto holds = [&](const TPlayerEngineThreadContext& context) {
      const std::vector<int32_t>& list = context.Plan(plan);
      return std::count(list.begin(), list.end(), track);
    };
    int32_t holder = holds(*mMain) ? -1 : -2;
    int32_t holders = static_cast<int32_t>(holds(*mMain));
    for (size_t i = 0; i < mWorkers.size(); ++i) {
      if (holds(*mWorkers[i])) {
        holder = static_cast<int32_t>(i);
        holders += static_cast<int32_t>(holds(*mWorkers[i]));
      }
    }
    EXPECT_LE(holders, 1) << "track " << track << " twice in plan " << plan;
    return holder;
  }

  std::unique_ptr<TFakePlanSong> mpSong;
  TPlayerEngineThreadPlan mPlan;
  TPtr<TPlayerEngineThreadContext> mMain;
  std::vector<TPtr<TPlayerEngineThreadContext>> mWorkers;
  std::vector<TPlayerEngineThreadContext*> mWorkerList;
};

TEST_F(ThreadPlanFixture, GroupFeedersShareAWorkerInPlanZeroAndSplitInPlanOne) {
  TPlayerEngineThreadPlanTracks tracks = Song({kSeq, kSeq, kGroup, kMaster});
  tracks[0].mGroup = 2;
  tracks[1].mGroup = 2;
  tracks[0].mLoadPercent = 1.0f;
  tracks[1].mLoadPercent = 1.0f;
  Plan(tracks, 2);

  EXPECT_GE(Holder(0, 0), 0);
  EXPECT_EQ(Holder(0, 1), Holder(0, 0));
  EXPECT_EQ(Holder(0, 2), Holder(0, 0));
  EXPECT_EQ(Holder(0, 3), -2);
  EXPECT_TRUE(mMain->Plan(0).empty());
  // One worker takes both tracks and their group, in track order.
  EXPECT_EQ(mWorkers[Holder(0, 0)]->Plan(0), (std::vector<int32_t>{0, 1, 2}));

  EXPECT_GE(Holder(1, 0), 0);
  EXPECT_GE(Holder(1, 1), 0);
  EXPECT_NE(Holder(1, 0), Holder(1, 1));
  EXPECT_EQ(Holder(1, 2), -1);
  EXPECT_EQ(Holder(1, 3), -2);
  // 400 x 1 % on each: plan 0 costs 800 on one worker, plan 1 400 on each.
  EXPECT_FLOAT_EQ(mWorkers[Holder(0, 0)]->Load(0), 800.0f);
  EXPECT_FLOAT_EQ(mWorkers[0]->Load(1), 400.0f);
  EXPECT_EQ(mPlan.ChosenPlan(), 1);
}

TEST_F(ThreadPlanFixture, ChoosesTheSmallerEstimateAndPlanZeroOnATie) {
  struct TCase {
    const char* mName;
    float mGroupLoad;
    int32_t mPlan;
  };
  // Plan 0: {0, 2} and {1} on two workers; plan 1: 0 and 1 on the
  // workers and the group after them on the audio thread.
  const TCase cases[] = {
      // plan 0: max(2 + 1, 2) = 3; plan 1: 2 + 1 = 3
      {"tie", 1.0f, 0},
      // an idle group: 2 against 2 + 0
      {"idle group", 0.0f, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    TPlayerEngineThreadPlanTracks tracks = Song({kSeq, kSeq, kGroup, kMaster});
    tracks[0].mGroup = 2;
    tracks[0].mLoadPercent = 2.0f;
    tracks[1].mLoadPercent = 2.0f;
    tracks[2].mLoadPercent = c.mGroupLoad;
    Plan(tracks, 2);
    EXPECT_EQ(mPlan.ChosenPlan(), c.mPlan);
  }
  // A heavy group: plan 1 would render it on the audio thread after the
  // workers (3 + 3), plan 0 beside the other track (max(3.5, 3)).
  TPlayerEngineThreadPlanTracks tracks = Song({kSeq, kSeq, kGroup, kMaster});
  tracks[0].mGroup = 2;
  tracks[0].mLoadPercent = 0.5f;
  tracks[1].mLoadPercent = 3.0f;
  tracks[2].mLoadPercent = 3.0f;
  Plan(tracks, 2);
  EXPECT_EQ(mPlan.ChosenPlan(), 0);
}

TEST_F(ThreadPlanFixture, PinnedTracksShareOneWorker) {
  TPlayerEngineThreadPlanTracks tracks = Song({kSeq, kSeq, kSeq, kSeq, kSeq, kSeq, kMaster});
  for (int32_t pinned : {1, 3, 5}) {
    tracks[pinned].mCanRunOnWorker = false;
    tracks[pinned].mLoadPercent = 1.0f;
  }
  Plan(tracks, 4);
  for (int32_t plan = 0; plan < 2; ++plan) {
    SCOPED_TRACE(plan);
    EXPECT_GE(Holder(plan, 1), 0);
    EXPECT_EQ(Holder(plan, 3), Holder(plan, 1));
    EXPECT_EQ(Holder(plan, 5), Holder(plan, 1));
    // The others spread over the remaining workers.
    for (int32_t free : {0, 2, 4}) {
      EXPECT_GE(Holder(plan, free), 0);
      EXPECT_NE(Holder(plan, free), Holder(plan, 1));
    }
  }
}

TEST_F(ThreadPlanFixture, EmptyComponentsGoToNoWorker) {
  // Plan 1: the group's component holds the master's vertex, and the
  // group goes to the audio thread: an empty component.
  TPlayerEngineThreadPlanTracks tracks = Song({kSeq, kGroup, kMaster, kSend});
  tracks[0].mGroup = 1;
  tracks[0].mSendTargets = {3};
  tracks[0].mDevices = 1;
  tracks[1].mDevices = 50;
  tracks[3].mDevices = 50;
  Plan(tracks, 3);
  ASSERT_EQ(mPlan.ComponentCount(1), 2);
  EXPECT_TRUE(mPlan.Component(1, 1).Tracks().empty());
  EXPECT_EQ(mPlan.MainComponent(1).Tracks(), (std::vector<int32_t>{1, 3}));
  int32_t used = 0;
  for (const TPtr<TPlayerEngineThreadContext>& worker : mWorkers) {
    used += worker->Plan(1).empty() ? 0 : 1;
    EXPECT_EQ(worker->Plan(1).empty(), worker->Load(1) == 0.0f);
  }
  EXPECT_EQ(used, 1);
  EXPECT_EQ(mMain->Plan(1), (std::vector<int32_t>{1, 3}));
  // Plan 0: the master's own component is empty, the rest one component.
  EXPECT_EQ(mPlan.ComponentMap(0), (std::vector<int32_t>{0, 0, 1, 0}));
  EXPECT_TRUE(mPlan.Component(0, 1).Tracks().empty());
}

TEST_F(ThreadPlanFixture, DealsHeavyComponentsFirst) {
  // Eight independent tracks of loads 8..1 on three workers.
  TPlayerEngineThreadPlanTracks tracks =
      Song({kSeq, kSeq, kSeq, kSeq, kSeq, kSeq, kSeq, kSeq, kMaster});
  for (int32_t i = 0; i < 8; ++i) {
    tracks[i].mLoadPercent = static_cast<float>(i + 1);
  }
  Plan(tracks, 3);
  // Costs 400 x load, the average per worker 400 x 12; dealt by falling
  // cost, each to the worker that lands nearest the average or stays
  // just below it.
  std::vector<float> loads;
  for (const TPtr<TPlayerEngineThreadContext>& worker : mWorkers) {
    loads.push_back(worker->Load(0) / 400.0f);
    EXPECT_TRUE(std::is_sorted(worker->Plan(0).begin(), worker->Plan(0).end()));
  }
  EXPECT_EQ(loads, (std::vector<float>{13.0f, 12.0f, 11.0f}));
  EXPECT_EQ(mWorkers[0]->Plan(0), (std::vector<int32_t>{1, 2, 7}));
  EXPECT_EQ(mWorkers[1]->Plan(0), (std::vector<int32_t>{0, 3, 6}));
  EXPECT_EQ(mWorkers[2]->Plan(0), (std::vector<int32_t>{4, 5}));
}

TEST_F(ThreadPlanFixture, SingleThreadedPlanHoldsEveryTrackButTheMaster) {
  Plan(MixedSong(), 2);
  mPlan.PlanSingleThreaded(7, 5, *mMain);
  EXPECT_EQ(mPlan.ChosenPlan(), 0);
  EXPECT_EQ(mPlan.ComponentCount(0), 0);
  EXPECT_EQ(mPlan.ComponentCount(1), 0);
  for (int32_t plan = 0; plan < 2; ++plan) {
    EXPECT_EQ(mMain->Plan(plan), (std::vector<int32_t>{0, 1, 2, 3, 4, 6}));
    EXPECT_EQ(mMain->Load(plan), 0.0f);
  }
}

// Past a forced plan the audio thread's share, re-deals included, takes
// nothing from the heap.
TEST(PlayerEngineWorkersRealtime, RedealAndRenderAllocateNothing) {
  TPlayerEngineThreadPlanTracks tracks = MixedSong();
  tracks[0].mLoadPercent = 1.0f;
  tracks[1].mLoadPercent = 1.0f;
  TFakePlanSong song(tracks);
  TPlayerEngineThreads threads(&song);
  threads.CreateWorkerThreads(3, 64);
  std::vector<float> left(64), right(64);
  threads.RenderTracks(64, left.data(), right.data());
  const uint64_t before = AllocationCounter::ThreadCount();
  for (int32_t block = 0; block < 200; ++block) {
    // Loads move, so the periodic re-deals move tracks between workers.
    song.mTracks[block % 5].mLoadPercent = static_cast<float>(block % 7);
    threads.Prepare(64, 1280);
    threads.RenderTracks(64, left.data(), right.data());
  }
  EXPECT_EQ(AllocationCounter::ThreadCount() - before, 0u);
  EXPECT_EQ(song.mMeasurements, 10);
}

}  // namespace

}  // namespace velmora
