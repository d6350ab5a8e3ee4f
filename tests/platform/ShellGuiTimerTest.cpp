#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ShellGuiTimer.h"

namespace velmora {
namespace {

// Whether another thread gets the GUI-role lock now, without waiting.
bool OtherThreadGetsTheLock() {
  return std::async(std::launch::async,
                    [] {
                      const bool got = GuiRoleLock().TryEnter();
                      if (got) GuiRoleLock().Leave();
                      return got;
                    })
      .get();
}

TEST(ShellGuiTimerTest, TheUnlockScopeGivesUpEveryHoldAndTakesThemBack) {
  const TScopedGuiRoleLock outer;
  const TScopedGuiRoleLock inner;
  EXPECT_FALSE(OtherThreadGetsTheLock());
  {
    const TScopedGuiRoleUnlock unlock;
    EXPECT_FALSE(IsGuiRoleLockHeld());
    EXPECT_TRUE(OtherThreadGetsTheLock());
  }
  EXPECT_TRUE(IsGuiRoleLockHeld());
  EXPECT_FALSE(OtherThreadGetsTheLock());
  EXPECT_FALSE(IsShellGuiTimerStopping());  // not a timer's thread
}

// A tick that waits inside, giving the lock up, as a dialog's loop does.
class TWaitingTick : public TShellGuiTimerClient {
 public:
  void OnGuiTimer() override {
    if (mTicked.exchange(true)) return;
    mEntered.set_value();
    while (!IsShellGuiTimerStopping()) {
      const TScopedGuiRoleUnlock unlock;
      std::unique_lock<std::mutex> lock(mMutex);
      mWake.wait(lock, [this] { return mReleased; });
      mReleased = false;
    }
    mEnded = true;
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mReleased = true;
    }
    mWake.notify_all();
  }
  std::atomic<bool> mTicked{false};
  std::atomic<bool> mEnded{false};
  std::promise<void> mEntered;
  std::mutex mMutex;
  std::condition_variable mWake;
  bool mReleased = false;
};

TEST(ShellGuiTimerTest, StoppingUnderTheLockLetsATickThatWaitsForItEnd) {
  TWaitingTick tick;
  ASSERT_TRUE(StartShellGuiTimer(&tick));
  tick.mEntered.get_future().wait();
  // The host's call takes the lock the tick gave up ...
  const TScopedGuiRoleLock hostCall;
  // ... and the tick now waits for it to take it back.
  tick.Release();
  StopShellGuiTimer(&tick);
  EXPECT_TRUE(tick.mEnded.load());
  EXPECT_TRUE(IsGuiRoleLockHeld());
  EXPECT_FALSE(IsShellGuiTimerRunning(&tick));
}

// Counts its ticks and the threads they came on; a test waits for a count.
class TCountingTick : public TShellGuiTimerClient {
 public:
  void OnGuiTimer() override {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mTicks == 0) {
      mThread = std::this_thread::get_id();
    } else if (mThread != std::this_thread::get_id()) {
      ++mForeignTicks;
    }
    mHeld = mHeld && IsGuiRoleLockHeld();
    ++mTicks;
    mTicked.notify_all();
  }
  // Waits until `more` ticks came after the ones counted now.
  void WaitForTicks(int more) {
    std::unique_lock<std::mutex> lock(mMutex);
    const int until = mTicks + more;
    mTicked.wait(lock, [&] { return mTicks >= until; });
  }
  int Ticks() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mTicks;
  }
  std::thread::id Thread() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mThread;
  }

  std::mutex mMutex;
  std::condition_variable mTicked;
  int mTicks = 0;
  int mForeignTicks = 0;
  bool mHeld = true;
  std::thread::id mThread;
};

TEST(ShellGuiTimerTest, TwoShellsTickEachOnlyItsOwnClientOnAThreadOfItsOwn) {
  TCountingTick first;
  TCountingTick second;
  ASSERT_TRUE(StartShellGuiTimer(&first));
  ASSERT_TRUE(StartShellGuiTimer(&second));
  EXPECT_TRUE(StartShellGuiTimer(&first));  // a running timer stays the one
  first.WaitForTicks(3);
  second.WaitForTicks(3);
  EXPECT_NE(first.Thread(), second.Thread());
  // The first one stopped, the second keeps ticking and the first hears
  // nothing more: the second's ticks are the clock.
  StopShellGuiTimer(&first);
  const int firstTicks = first.Ticks();
  EXPECT_FALSE(IsShellGuiTimerRunning(&first));
  EXPECT_TRUE(IsShellGuiTimerRunning(&second));
  second.WaitForTicks(5);
  EXPECT_EQ(first.Ticks(), firstTicks);
  StopShellGuiTimer(&second);
  for (TCountingTick* tick : {&first, &second}) {
    EXPECT_EQ(tick->mForeignTicks, 0);
    EXPECT_TRUE(tick->mHeld);  // every tick ran under the GUI-role lock
  }
}

TEST(ShellGuiTimerTest, StoppingAShellThatNeverStartedChangesNothing) {
  TCountingTick running;
  TCountingTick neverStarted;
  ASSERT_TRUE(StartShellGuiTimer(&running));
  StopShellGuiTimer(&neverStarted);
  EXPECT_FALSE(IsShellGuiTimerRunning(&neverStarted));
  EXPECT_TRUE(IsShellGuiTimerRunning(&running));
  running.WaitForTicks(2);
  EXPECT_EQ(neverStarted.Ticks(), 0);
  StopShellGuiTimer(&running);
  StopShellGuiTimer(&running);  // a second stop finds nothing either
  EXPECT_FALSE(IsShellGuiTimerRunning(&running));
}

// A tick that holds the GUI-role lock until released, then counts the
// ticks after it.
class THeldTick : public TShellGuiTimerClient {
 public:
  void OnGuiTimer() override {
    if (mTicks.fetch_add(1) == 0) {
      mEntered.set_value();
      mRelease.get_future().wait();
    }
  }
  std::atomic<int> mTicks{0};
  std::promise<void> mEntered;
  std::promise<void> mRelease;
};

// A host's call that waits for the lock while a tick runs gets it when the
// tick ends, before any other tick: a timer whose ticks overrun their period
// runs them back to back and would otherwise keep the call out for good.
TEST(ShellGuiTimerTest, AHostCallWaitingForTheLockGoesBeforeTheNextTick) {
  THeldTick tick;
  ASSERT_TRUE(StartShellGuiTimer(&tick));
  tick.mEntered.get_future().wait();
  std::atomic<int> ticksWhenIn{-1};
  std::thread hostCall([&] {
    const TScopedGuiRoleLock lock;
    ticksWhenIn = tick.mTicks.load();
  });
  while (GuiRoleLock().WaitingCount() == 0) std::this_thread::yield();
  tick.mRelease.set_value();
  hostCall.join();
  StopShellGuiTimer(&tick);
  EXPECT_EQ(ticksWhenIn.load(), 1);
}

// Clients die right after their stop returned, some with a tick under
// way: a tick after the stop would touch freed memory, which the address
// sanitizer reports.
TEST(ShellGuiTimerTest, NoTickReachesAClientOnceItsStopReturned) {
  for (int round = 0; round < 20; ++round) {
    auto client = std::make_unique<TCountingTick>();
    ASSERT_TRUE(StartShellGuiTimer(client.get()));
    client->WaitForTicks(1 + round % 2);
    StopShellGuiTimer(client.get());
    EXPECT_FALSE(IsShellGuiTimerRunning(client.get()));
    client.reset();
  }
}

// A host that quits without closing its instances: the process still ends
// cleanly, its timers stopped on the way out instead of ending it with an
// abort (a timer thread still running when the program's statics go).
TEST(ShellGuiTimerTest, AProcessEndingWithItsTimersRunningExitsCleanly) {
  const auto quitWithTimersRunning = [] {
    // Never freed: a host that never closed the instance keeps its shell.
    auto* first = new TCountingTick();
    auto* second = new TCountingTick();
    StartShellGuiTimer(first);
    StartShellGuiTimer(second);
    first->WaitForTicks(1);
    second->WaitForTicks(1);
    std::exit(0);
  };
  EXPECT_EXIT(quitWithTimersRunning(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velmora
