/*
 * Checks which timer callbacks run, in what order and how much time they keep, on a clock moved by
 * hand. FrameAfter advances gTimerNow and sends a frame or idle event through the current
 * instance's queue; the dispatcher works out the time since its last dispatch and calls the
 * TTimerOwner objects, which write to the shared mLog. The tests then compare mLog with the
 * expected run order. An owner can also change the timers in the middle of a dispatch, through its
 * mpOnRun hook.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/application/ApplicationState.h"
#include "foundation/application/TimerDispatcher.h"
#include "support/AllocationCounter.h"

namespace velmora {
namespace {

// Not set back between tests, so they rely on differences of the clock and not on its value.
uint64_t gTimerNow = 1000;
uint64_t TimerClock() { return gTimerNow; }

// A timer's owner: writes its name when it runs and may then act.
class TTimerOwner {
 public:
  TTimerOwner(std::vector<std::string>& log, std::string name)
      : mLog(log), mName(std::move(name)) {}
  // The name is logged before the hook is called, so a run shows even when the hook removes this
  // very timer.
  void OnTimer() {
    mLog.push_back(mName);
    if (mpOnRun) mpOnRun(*this);
  }
  void OnOtherTimer() { mLog.push_back(mName + "'"); }
  // Built afresh at each call. The tests add, query and remove one timer with separate copies,
  // which works because the dispatcher tells callbacks apart by object and method.
  TTimerDispatcher::TCallback Callback() {
    return TTimerDispatcher::TCallback(this, &TTimerOwner::OnTimer);
  }

  std::vector<std::string>& mLog;
  std::string mName;
  // A plain function pointer: hooks are lambdas without captures and reach a second owner through
  // mpOther.
  void (*mpOnRun)(TTimerOwner&) = nullptr;
  TTimerOwner* mpOther = nullptr;
};

// One instance with its queue and dispatcher on a clock the test moves.
class TimerDispatcherTest : public testing::Test {
 public:
  TimerDispatcherTest() : mIndex(CreateInstanceGlobals()), mContext(mIndex) {
    TApplicationEventQueue::CreateInstance(false);
    TTimerDispatcher::Create(false);
    Dispatcher().SetClock(&TimerClock);
  }
  ~TimerDispatcherTest() override {
    // The dispatcher goes before the queue that feeds it, and the globals that hold both go last.
    TTimerDispatcher::Destroy();
    TApplicationEventQueue::DestroyInstance();
    DestroyInstanceGlobals(mIndex);
  }

  static TTimerDispatcher& Dispatcher() { return *TTimerDispatcher::Instance(); }
  // A frame event (or an idle tick) `milliseconds` after the last.
  static void FrameAfter(uint64_t milliseconds, bool idle = false) {
    // The clock moves before the event goes out, so the dispatch it triggers already counts the
    // added time.
    gTimerNow += milliseconds;
    TApplicationEvent* event = idle ? static_cast<TApplicationEvent*>(new TGuiIdleEvent())
                                    : static_cast<TApplicationEvent*>(new TBeginOfNewFrameEvent());
    TApplicationEventQueue::Instance()->SendEvent(event);
  }

  // The order of these members matters: mContext is built from mIndex, and mLog must exist before
  // the owners that keep a reference to it.
  const int32_t mIndex;
  TScopedInstanceContext mContext;
  std::vector<std::string> mLog;
  TTimerOwner mA{mLog, "A"};
  TTimerOwner mB{mLog, "B"};
  TTimerOwner mC{mLog, "C"};
};

// A run takes the interval off once. The rest is kept while it is below the interval, as in 150 -
// 100 = 50; 350 - 100 = 250 would be due again, so it is dropped to 0.
TEST_F(TimerDispatcherTest, MillisecondTimersRunOnceDueAndKeepOrDropTheRest) {
  // A 100 ms timer after pauses of these lengths: whether it ran and what it
  // kept for the next time.
  struct TCase {
    const char* mWhat;
    std::vector<uint64_t> mPauses;
    std::vector<std::string> mRuns;
    float mKept;
  } const cases[] = {
      {"events 40 ms apart run it at the third and keep 20", {40, 40, 40}, {"A"}, 20.0f},
      {"a pause of 350 ms runs it once and restarts from 0", {350}, {"A"}, 0.0f},
      {"a pause of 150 ms runs it once and keeps 50", {150}, {"A"}, 50.0f},
      {"a pause just short of it runs nothing", {99}, {}, 99.0f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    mLog.clear();
    // A dispatch without a pause sets the starting point, so only the pauses of the case count for
    // the new timer.
    FrameAfter(0);
    Dispatcher().AddTimer(mA.Callback(), 100);
    for (size_t i = 0; i < c.mPauses.size(); ++i) {
      FrameAfter(c.mPauses[i]);
      // Only the last pause may make the timer due: at 40 and 80 ms the log must still be empty.
      if (i + 1 < c.mPauses.size()) {
        EXPECT_TRUE(mLog.empty());
      }
    }
    EXPECT_EQ(mLog, c.mRuns);
    EXPECT_FLOAT_EQ(Dispatcher().AccumulatedTime(mA.Callback()), c.mKept);
    Dispatcher().RemoveTimer(mA.Callback());
  }
}

// The idle ticks run C, which keeps 10 of its 40 ms, and do not count for A and B. The two frames
// add no time, so C stays quiet while A and B run on both: a frame interval of 0 acts like 1.
TEST_F(TimerDispatcherTest, FrameTimersCountFramesOnlyAndMillisecondTimersGatherOnIdleTicksToo) {
  Dispatcher().AddFrameTimer(mA.Callback(), 1);
  Dispatcher().AddFrameTimer(mB.Callback(), 0);
  Dispatcher().AddTimer(mC.Callback(), 30);
  FrameAfter(20, true);
  FrameAfter(20, true);  // C has 40 now
  EXPECT_EQ(mLog, (std::vector<std::string>{"C"}));
  FrameAfter(0);
  FrameAfter(0);
  EXPECT_EQ(mLog, (std::vector<std::string>{"C", "A", "B", "A", "B"}));
  // Other events change nothing.
  TApplicationEventQueue::Instance()->SendEvent(new TEndOfFrameEvent());
  EXPECT_EQ(mLog.size(), 5u);
}

// Two of the three dispatches come with 0 ms elapsed, so being due must not depend on time having
// passed.
TEST_F(TimerDispatcherTest, IntervalZeroRunsAtEveryDispatch) {
  Dispatcher().AddTimer(mA.Callback(), 0);
  FrameAfter(0);
  FrameAfter(0, true);
  FrameAfter(5);
  EXPECT_EQ(mLog, (std::vector<std::string>{"A", "A", "A"}));
}

TEST_F(TimerDispatcherTest, RegisteredCallbacksKeepTheirTimerAndOthersOfTheSameObjectAreTheirOwn) {
  Dispatcher().AddTimer(mA.Callback(), 100);
  Dispatcher().AddTimer(mA.Callback(), 10);      // keeps 100
  Dispatcher().AddFrameTimer(mA.Callback(), 1);  // keeps the millisecond timer
  const TTimerDispatcher::TCallback other(&mA, &TTimerOwner::OnOtherTimer);
  EXPECT_FALSE(Dispatcher().HasTimer(other));
  Dispatcher().AddTimer(other, 10);
  EXPECT_EQ(Dispatcher().TimerCount(), 2);
  // After 50 ms only the 10 ms timer is due. An "A" in the log would mean that one of the repeated
  // calls had replaced the 100 ms interval.
  FrameAfter(50);
  EXPECT_EQ(mLog, (std::vector<std::string>{"A'"}));
  Dispatcher().RemoveTimer(TTimerDispatcher::TCallback(&mB, &TTimerOwner::OnTimer));  // unknown
  EXPECT_EQ(Dispatcher().TimerCount(), 2);
}

TEST_F(TimerDispatcherTest, TimersRemovedOrAddedByCallbacksKeepTheDispatchInStep) {
  struct TCase {
    const char* mWhat;
    void (*mOnRunOfB)(TTimerOwner&);
    std::vector<std::string> mFirst;
    std::vector<std::string> mSecond;
  } const cases[] = {
      {"removing itself lets the next run",
       [](TTimerOwner& b) { TTimerDispatcher::Instance()->RemoveTimer(b.Callback()); },
       {"A", "B", "C"},
       {"A", "C"}},
      {"removing an earlier one skips nobody",
       [](TTimerOwner& b) {
         // A has already run and stands before B; C, behind B, must still get its turn in this
         // dispatch.
         TTimerDispatcher::Instance()->RemoveTimer(b.mpOther->Callback());
         b.mpOnRun = nullptr;
       },
       {"A", "B", "C"},
       {"B", "C"}},
      {"removing a later one keeps it from running",
       [](TTimerOwner& b) {
         TTimerDispatcher::Instance()->RemoveTimer(b.mpOther->Callback());
         b.mpOnRun = nullptr;
       },
       {"A", "B"},
       {"A", "B"}},
      {"one added runs in the same dispatch with the time of it",
       [](TTimerOwner& b) {
         // The new timer goes behind C and is credited with the 10 ms of the running dispatch, so
         // it is due at once: the second "C" in the log.
         TTimerDispatcher::Instance()->AddTimer(b.mpOther->Callback(), 10);
         b.mpOnRun = nullptr;
       },
       {"A", "B", "C", "C"},
       {"A", "B", "C", "C"}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TCase& c = cases[i];
    SCOPED_TRACE(c.mWhat);
    mLog.clear();
    mB.mpOnRun = c.mOnRunOfB;
    mB.mpOther = i == 1 ? &mA : &mC;
    // Lives for one round only, so its timer must be removed before the loop body ends. In the
    // first three cases it was not added, and removing it does nothing.
    TTimerOwner late(mLog, "C");  // the timer added in the last case
    if (i == 3) mB.mpOther = &late;
    Dispatcher().AddTimer(mA.Callback(), 10);
    Dispatcher().AddTimer(mB.Callback(), 10);
    Dispatcher().AddTimer(mC.Callback(), 10);
    FrameAfter(10);
    EXPECT_EQ(mLog, c.mFirst);
    mLog.clear();
    FrameAfter(10);
    EXPECT_EQ(mLog, c.mSecond);
    for (TTimerOwner* owner : {&mA, &mB, &mC, &late}) Dispatcher().RemoveTimer(owner->Callback());
    EXPECT_EQ(Dispatcher().TimerCount(), 0);
  }
}

TEST_F(TimerDispatcherTest, NothingRunsWhileTheDocumentHoldsItsNotificationsAndTheTimeGathers) {
  // Static, because the query is a lambda without captures.
  static bool sHeld = false;
  SetDocumentNotificationsHeldQuery([] { return sHeld; });
  Dispatcher().AddTimer(mA.Callback(), 100);
  Dispatcher().AddFrameTimer(mB.Callback(), 1);
  sHeld = true;
  FrameAfter(60);
  FrameAfter(60);
  EXPECT_TRUE(mLog.empty());
  EXPECT_FLOAT_EQ(Dispatcher().AccumulatedTime(mA.Callback()), 0.0f);
  sHeld = false;
  FrameAfter(30);  // 150 ms since the last dispatch that ran
  // B runs once although three frames went by: frames that were held back are not made up for.
  EXPECT_EQ(mLog, (std::vector<std::string>{"A", "B"}));
  EXPECT_FLOAT_EQ(Dispatcher().AccumulatedTime(mA.Callback()), 50.0f);
  // The fixture does not undo the query, so the test takes it back itself.
  SetDocumentNotificationsHeldQuery(nullptr);
}

TEST_F(TimerDispatcherTest, ADispatchAllocatesNothing) {
  Dispatcher().AddTimer(mA.Callback(), 10);
  Dispatcher().AddFrameTimer(mB.Callback(), 2);
  // Growth of the log would count as an allocation, so its room is taken beforehand. For the same
  // reason one event is reused and handed straight to the dispatcher instead of going through
  // FrameAfter.
  mLog.reserve(16);
  TPtr<TApplicationEvent> frame(new TBeginOfNewFrameEvent());
  const uint64_t before = AllocationCounter::ThreadCount();
  for (int i = 0; i < 4; ++i) {
    gTimerNow += 10;
    Dispatcher().HandleApplicationEvent(*frame);
  }
  EXPECT_EQ(AllocationCounter::ThreadCount(), before);
  // Four rounds of 10 ms: A runs in each, B on every second frame, 4 + 2 = 6.
  EXPECT_EQ(mLog.size(), 6u);
}

TEST_F(TimerDispatcherTest, EachInstanceHasItsOwnDispatcher) {
  Dispatcher().AddTimer(mA.Callback(), 10);
  TTimerDispatcher* mine = &Dispatcher();
  const int32_t other = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(other);
    TApplicationEventQueue::CreateInstance(false);
    TTimerDispatcher::Create(false);
    EXPECT_NE(TTimerDispatcher::Instance(), mine);
    EXPECT_EQ(TTimerDispatcher::Instance()->TimerCount(), 0);
    TTimerDispatcher::Instance()->SetClock(&TimerClock);
    // Instance() follows the current context, so this event reaches the other queue and a
    // dispatcher without timers.
    FrameAfter(20);
    TTimerDispatcher::Destroy();
    TApplicationEventQueue::DestroyInstance();
  }
  DestroyInstanceGlobals(other);
  EXPECT_TRUE(mLog.empty());
  // The first dispatcher got no event meanwhile, but the shared clock moved on by 20 ms, so a
  // frame without a pause finds A due.
  FrameAfter(0);
  EXPECT_EQ(mLog, (std::vector<std::string>{"A"}));
}

}  // namespace
}  // namespace velmora
