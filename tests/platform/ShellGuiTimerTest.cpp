#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include "platform/ShellGuiTimer.h"

namespace velmora {
namespace {

// Whether another thread gets the GUI-role lock now, without waiting.
bool OtherThreadGetsTheLock() {
  return std::async(std::launch::async,
                    [] {
                      const bool got = GuiRoleLock().try_lock();
                      if (got) GuiRoleLock().unlock();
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

}  // namespace
}  // namespace velmora
