#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

#include "foundation/threads/CommandScheduler.h"
#include "foundation/threads/FoundationInstance.h"
#include "support/ThreadProcessorTime.h"

namespace velmora {

namespace {

class TIdCommand : public TCommand {
 public:
  explicit TIdCommand(int id) : mId(id) {}
  void Execute() override {}
  int mId;
};

class TCommandSchedulerTest : public ::testing::Test {
 protected:
  // A command that records its id and the scheduler's clock when it runs.
  TCommand* Recorder(int id) {
    return MakeCommand([this, id] { mRan.push_back({id, mpScheduler->CurrentTime()}); });
  }

  // `count` commands, four a frame from the next on, scheduled in that
  // order within a bound a walk over the waiting ones for each would pass.
  std::vector<TPtr<TCommand>> ScheduleFloodInDueOrder(int count) {
    std::vector<TPtr<TCommand>> flood;
    flood.reserve(size_t(count));
    for (int i = 0; i < count; ++i) flood.emplace_back(new TIdCommand(i));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) mpScheduler->Schedule(flood[size_t(i)].Get(), 1 + i / 4);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    return flood;
  }

  TFoundationInstance mInstance;
  TPtr<TCommandScheduler> mpScheduler{new TCommandScheduler};
  std::vector<std::pair<int, int64_t>> mRan;  // {id, time}
};

class TIdMatch : public TCommandMatch {
 public:
  explicit TIdMatch(int id) : mId(id) {}
  bool Matches(TCommand* command) override {
    auto* identified = dynamic_cast<TIdCommand*>(command);
    return identified && identified->mId == mId;
  }
  int mId;
};

TEST_F(TCommandSchedulerTest, OrderOfEqualAndDifferentDueTimes) {
  struct TCase {
    const char* mName;
    std::vector<std::pair<int, int32_t>> mSchedule;  // {id, delay}
    std::vector<int> mOrder;
  };
  const TCase cases[] = {
      {"equal due times keep their order", {{1, 5}, {2, 5}, {3, 3}}, {3, 1, 2}},
      {"reverse delays", {{1, 9}, {2, 6}, {3, 2}}, {3, 2, 1}},
      {"equal after later", {{1, 4}, {2, 8}, {3, 4}, {4, 8}, {5, 1}}, {5, 1, 3, 2, 4}},
      {"one", {{1, 1}}, {1}},
      {"in order ahead of a later one", {{1, 90}, {2, 3}, {3, 3}, {4, 5}, {5, 4}, {6, 5}},
       {2, 3, 5, 4, 6, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mRan.clear();
    for (const auto& [id, delay] : c.mSchedule) mpScheduler->Schedule(Recorder(id), delay);
    mpScheduler->Advance(100);
    std::vector<int> order;
    for (const auto& [id, time] : mRan) order.push_back(id);
    EXPECT_EQ(order, c.mOrder);
    EXPECT_TRUE(mpScheduler->IsEmpty());
  }
}

TEST_F(TCommandSchedulerTest, ZeroOrNegativeDelayRunsAtOnce) {
  mpScheduler->Schedule(Recorder(9), 20);
  for (int32_t delay : {0, -1, -1000}) {
    mpScheduler->Schedule(Recorder(delay), delay);
    ASSERT_FALSE(mRan.empty());
    EXPECT_EQ(mRan.back().first, delay);
  }
  EXPECT_EQ(mRan.size(), 3u);
  EXPECT_EQ(mpScheduler->FramesUntilNextDue(), 20) << "the list is unchanged";
}

TEST_F(TCommandSchedulerTest, ProcessCutsBlocksAtDueTimes) {
  struct TCase {
    const char* mName;
    std::vector<std::pair<int, int32_t>> mSchedule;  // {id, delay}
    std::vector<int32_t> mBlocks;                    // frames asked per block
    std::vector<int32_t> mSteps;                     // Process results, in order
    std::vector<std::pair<int, int64_t>> mRan;       // {id, time it ran}
  };
  const TCase cases[] = {
      {"empty list advances by n", {}, {64}, {64}, {}},
      {"one due inside", {{1, 10}}, {64}, {10, 54}, {{1, 10}}},
      {"two due in one block", {{1, 10}, {2, 20}}, {64}, {10, 10, 44}, {{1, 10}, {2, 20}}},
      {"equal due times share a cut", {{1, 10}, {2, 10}}, {64}, {10, 54}, {{1, 10}, {2, 10}}},
      {"due at block end runs next block", {{1, 64}}, {64, 64}, {64, 64}, {{1, 64}}},
      {"due across blocks", {{1, 100}}, {64, 64}, {64, 36, 28}, {{1, 100}}},
      {"three close together", {{1, 10}, {2, 15}, {3, 20}}, {32},
       {10, 5, 5, 12}, {{1, 10}, {2, 15}, {3, 20}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mRan.clear();
    TPtr<TCommandScheduler> scheduler(new TCommandScheduler);
    mpScheduler = scheduler;
    for (const auto& [id, delay] : c.mSchedule) scheduler->Schedule(Recorder(id), delay);
    std::vector<int32_t> steps;
    int64_t start = 0;
    for (int32_t block : c.mBlocks) {
      int32_t remaining = block;
      while (remaining > 0) {
        const int32_t step = scheduler->Process(remaining);
        ASSERT_GT(step, 0);
        steps.push_back(step);
        remaining -= step;
      }
      start += block;
      EXPECT_EQ(scheduler->CurrentTime(), start);
    }
    EXPECT_EQ(steps, c.mSteps);
    EXPECT_EQ(mRan, c.mRan);
  }
}

TEST_F(TCommandSchedulerTest, AdvanceToRunsOnlyWhatIsDueBeforeTheTarget) {
  mpScheduler->Schedule(Recorder(1), 10);
  mpScheduler->AdvanceTo(10);
  EXPECT_TRUE(mRan.empty()) << "due exactly at the target: not before it";
  EXPECT_EQ(mpScheduler->FramesUntilNextDue(), 0);
  mpScheduler->AdvanceTo(11);
  EXPECT_EQ(mRan, (std::vector<std::pair<int, int64_t>>{{1, 10}}));
  EXPECT_EQ(mpScheduler->CurrentTime(), 11);
  EXPECT_EQ(mpScheduler->FramesUntilNextDue(), -1);
}

TEST_F(TCommandSchedulerTest, RemoveMatchingAndClearRelease) {
  TPtr<TCommand> kept(new TIdCommand(1));
  TPtr<TCommand> removed(new TIdCommand(2));
  mpScheduler->Schedule(removed.Get(), 5);
  mpScheduler->Schedule(kept.Get(), 8);
  EXPECT_EQ(removed->ReferenceCount(), 2);

  TIdMatch none(99);
  mpScheduler->AdvanceTo(2);
  mpScheduler->RemoveMatching(none);
  EXPECT_EQ(mpScheduler->FramesUntilNextDue(), 3) << "nothing removed, nothing recomputed";

  TIdMatch two(2);
  mpScheduler->RemoveMatching(two);
  EXPECT_EQ(removed->ReferenceCount(), 1);
  EXPECT_EQ(mpScheduler->FramesUntilNextDue(), 6);

  mpScheduler->Clear();
  EXPECT_EQ(kept->ReferenceCount(), 1);
  EXPECT_TRUE(mpScheduler->IsEmpty());
  EXPECT_EQ(mpScheduler->FramesUntilNextDue(), -1);

  // Destroying the scheduler releases what it still holds.
  mpScheduler->Schedule(kept.Get(), 3);
  mpScheduler.Reset();
  EXPECT_EQ(kept->ReferenceCount(), 1);
}

// A flood scheduled in due order, as a block's live events come, is
// appended: a walk over the waiting commands for each would take minutes
// for these. The last command is tracked through runs and removals.
TEST_F(TCommandSchedulerTest, AFloodInDueOrderIsAppendedAndTheLastIsTracked) {
  constexpr int kFlood = 200000;
  const std::vector<TPtr<TCommand>> flood = ScheduleFloodInDueOrder(kFlood);
  mpScheduler->Advance(kFlood);
  EXPECT_TRUE(mpScheduler->IsEmpty());
  EXPECT_EQ(flood.back()->ReferenceCount(), 1);

  // The last removed, then emptied by a run: new commands still find
  // their places.
  TPtr<TCommand> last(new TIdCommand(2));
  mpScheduler->Schedule(Recorder(1), 5);
  mpScheduler->Schedule(last.Get(), 9);
  TIdMatch two(2);
  mpScheduler->RemoveMatching(two);
  mpScheduler->Schedule(Recorder(3), 7);
  mpScheduler->Schedule(Recorder(4), 6);
  mpScheduler->Schedule(Recorder(5), 7);
  mpScheduler->Advance(10);
  mpScheduler->Schedule(Recorder(6), 2);
  mpScheduler->Schedule(Recorder(7), 1);
  mpScheduler->Advance(10);
  std::vector<int> order;
  for (const auto& [id, time] : mRan) order.push_back(id);
  EXPECT_EQ(order, (std::vector<int>{1, 4, 3, 5, 7, 6}));
}

// A block's live events in due order while a command due much later
// waits (a note's scheduled end): each starts its walk where the one
// before went, not at the head. The last scheduled is forgotten once it
// runs or is removed.
TEST_F(TCommandSchedulerTest, AFloodInDueOrderAheadOfALaterCommandIsNotWalked) {
  constexpr int kFlood = 50000;
  mpScheduler->Schedule(Recorder(-1), 10 * kFlood);
  const std::vector<TPtr<TCommand>> flood = ScheduleFloodInDueOrder(kFlood);
  mpScheduler->Advance(kFlood);
  EXPECT_EQ(flood.back()->ReferenceCount(), 1);
  EXPECT_TRUE(mRan.empty());

  mpScheduler->Schedule(Recorder(1), 5);
  mpScheduler->Advance(6);
  mpScheduler->Schedule(Recorder(2), 2);
  TPtr<TCommand> removed(new TIdCommand(7));
  mpScheduler->Schedule(removed.Get(), 4);
  TIdMatch seven(7);
  mpScheduler->RemoveMatching(seven);
  mpScheduler->Schedule(Recorder(3), 3);
  mpScheduler->Schedule(Recorder(4), 1);
  mpScheduler->Advance(10 * kFlood);
  std::vector<int> order;
  for (const auto& [id, time] : mRan) order.push_back(id);
  EXPECT_EQ(order, (std::vector<int>{1, 4, 2, 3, -1}));
}

// A block's most live events in the worst order they are handed over: the
// audio thread's 4096 in lists of 512, each in time order across the whole
// block, then other threads' 512 in frame order (the shell sorts them)
// between them. Each list's first walks from the head, the rest go on from
// the one before: well inside a block's time, where other threads' events
// in reverse order took 46 ms with the sanitizers.
TEST_F(TCommandSchedulerTest, ABlocksMostEventsInTheOrderHandedOverStayCheap) {
  constexpr int kOwn = 4096;
  constexpr int kList = 512;
  constexpr int kOthers = 512;
  constexpr int kFrames = kOwn + kOthers;
  std::vector<TPtr<TCommand>> events;
  for (int i = 0; i < kOwn + kOthers; ++i) events.emplace_back(new TIdCommand(i));
  const auto start = ThreadProcessorTime();
  for (int i = 0; i < kOwn; ++i) {
    const int list = i / kList;
    mpScheduler->Schedule(events[size_t(i)].Get(), 1 + (i % kList) * (kFrames / kList) + list);
  }
  for (int i = 0; i < kOthers; ++i) {
    mpScheduler->Schedule(events[size_t(kOwn + i)].Get(), 1 + i * (kFrames / kOthers) + 8);
  }
  const auto spent = ThreadProcessorTime() - start;
  EXPECT_LT(spent, std::chrono::milliseconds(15));
  mpScheduler->Advance(2 * kFrames);
  EXPECT_TRUE(mpScheduler->IsEmpty());
  for (const TPtr<TCommand>& event : events) EXPECT_EQ(event->ReferenceCount(), 1);
}

}  // namespace
}  // namespace velmora
