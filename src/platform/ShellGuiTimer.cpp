#include "platform/ShellGuiTimer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/memory/NeverDestroyed.h"

namespace velmora {

namespace {

constexpr auto kTimerPeriod = std::chrono::milliseconds(10);
// How long a tick waits for the GUI-role lock before it looks at its stop
// flag again: the stopping side may hold the lock while it waits for us.
constexpr auto kLockPoll = std::chrono::milliseconds(1);

struct TTimer {
  std::mutex mMutex;
  std::condition_variable mWake;
  bool mStop = false;
  // mStop for readers on the timer's own thread that hold no mutex.
  std::atomic<bool> mStopping{false};
  std::thread mThread;
};

// The calling thread's holds of the GUI-role lock.
thread_local int tGuiRoleLockDepth = 0;
// The timer whose thread this is, null on other threads.
thread_local const struct TTimer* tOwnTimer = nullptr;

std::mutex& TimersLock() {
  static std::mutex lock;
  return lock;
}

// Tells the timer's thread to end and waits for it.
void StopAndJoin(TTimer& timer) {
  {
    std::lock_guard<std::mutex> lock(timer.mMutex);
    timer.mStop = true;
    timer.mStopping = true;
  }
  timer.mWake.notify_all();
  // A tick under way may wait for the GUI-role lock (a dialog's loop takes
  // it back for every frame): ours is given up until the thread ended.
  if (timer.mThread.joinable()) {
    try {
      const TScopedGuiRoleUnlock unlock;
      timer.mThread.join();
    } catch (...) {
      // Joining fails only for a thread that can't be joined: nothing waits.
    }
  }
}

// The running timers. A host that quits without closing its instances
// leaves theirs here: they are stopped as the process ends, since a
// thread still joinable when its owner goes ends the process with an abort.
struct TTimers : std::map<TShellGuiTimerClient*, std::unique_ptr<TTimer>> {
  ~TTimers() {
    for (auto& entry : *this) {
      if (entry.second) StopAndJoin(*entry.second);
    }
  }
};

TTimers& Timers() {
  static TTimers timers;
  return timers;
}

void RunTimer(TTimer* timer, TShellGuiTimerClient* client) {
  tOwnTimer = timer;
  std::unique_lock<std::mutex> lock(timer->mMutex);
  auto next = std::chrono::steady_clock::now() + kTimerPeriod;
  while (!timer->mStop) {
    if (timer->mWake.wait_until(lock, next, [timer] { return timer->mStop; })) {
      break;
    }
    next += kTimerPeriod;
    const auto now = std::chrono::steady_clock::now();
    if (next < now) {
      next = now + kTimerPeriod;  // don't catch up on missed ticks
    }
    // Wait for the GUI-role lock without holding our own mutex, checking
    // the stop flag in between.
    bool ticked = false;
    while (!ticked && !timer->mStop) {
      lock.unlock();
      if (GuiRoleLock().TryEnter()) {
        ++tGuiRoleLockDepth;
        lock.lock();
        if (!timer->mStop) {
          lock.unlock();
          try {
            client->OnGuiTimer();
          } catch (...) {
            // The client reports its own failures; the timer goes on.
          }
          lock.lock();
        }
        --tGuiRoleLockDepth;
        GuiRoleLock().Leave();
        ticked = true;
      } else {
        lock.lock();
        timer->mWake.wait_for(lock, kLockPoll, [timer] { return timer->mStop; });
      }
    }
  }
}

}  // namespace

TFairLock& GuiRoleLock() {
  // Exit-time destructors of other files may still take it.
  static TNeverDestroyed<TFairLock> sLock;
  return sLock.Get();
}

TScopedGuiRoleLock::TScopedGuiRoleLock() {
  GuiRoleLock().Enter();
  ++tGuiRoleLockDepth;
}

TScopedGuiRoleLock::~TScopedGuiRoleLock() {
  --tGuiRoleLockDepth;
  GuiRoleLock().Leave();
}

TScopedGuiRoleTryLock::TScopedGuiRoleTryLock() : mOwns(GuiRoleLock().TryEnter()) {
  if (mOwns) {
    ++tGuiRoleLockDepth;
  }
}

TScopedGuiRoleTryLock::~TScopedGuiRoleTryLock() {
  if (mOwns) {
    --tGuiRoleLockDepth;
    GuiRoleLock().Leave();
  }
}

bool IsGuiRoleLockHeld() { return tGuiRoleLockDepth > 0; }

TScopedGuiRoleUnlock::TScopedGuiRoleUnlock() : mHolds(tGuiRoleLockDepth) {
  for (int hold = 0; hold < mHolds; ++hold) GuiRoleLock().Leave();
  tGuiRoleLockDepth = 0;
}

TScopedGuiRoleUnlock::~TScopedGuiRoleUnlock() {
  for (int hold = 0; hold < mHolds; ++hold) GuiRoleLock().Enter();
  tGuiRoleLockDepth = mHolds;
}

TScopedGuiRole::TScopedGuiRole() : mRole(kThreadRoleGui) {}

bool StartShellGuiTimer(TShellGuiTimerClient* client) noexcept {
  try {
    std::lock_guard<std::mutex> lock(TimersLock());
    if (Timers().count(client)) {
      return true;
    }
    auto timer = std::make_unique<TTimer>();
    auto entry = Timers().emplace(client, nullptr).first;
    try {
      timer->mThread = std::thread(RunTimer, timer.get(), client);
    } catch (...) {
      // A failed start leaves nothing behind for the stop to join.
      Timers().erase(entry);
      return false;
    }
    entry->second = std::move(timer);
    return true;
  } catch (...) {
    return false;
  }
}

void StopShellGuiTimer(TShellGuiTimerClient* client) noexcept {
  std::unique_ptr<TTimer> timer;
  try {
    std::lock_guard<std::mutex> lock(TimersLock());
    auto found = Timers().find(client);
    if (found == Timers().end()) {
      return;
    }
    timer = std::move(found->second);
    Timers().erase(found);
  } catch (...) {
    return;
  }
  StopAndJoin(*timer);
}

bool IsShellGuiTimerStopping() { return tOwnTimer && tOwnTimer->mStopping; }

bool IsShellGuiTimerRunning(TShellGuiTimerClient* client) {
  std::lock_guard<std::mutex> lock(TimersLock());
  return Timers().count(client) != 0;
}

}  // namespace velmora
