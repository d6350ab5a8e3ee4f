#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/threads/FairLock.h"
#include "foundation/threads/Lock.h"

namespace velmora {

namespace {

// Far beyond what the work takes, far below the test run's time-out.
constexpr int kDeadlockLimitMs = 10000;

// Runs the function on a thread of its own; false when it has not returned
// within the limit. A thread that is stuck (deadlocked) is left behind, so
// whatever it uses must be shared with it.
bool FinishesWithin(int milliseconds, std::function<void()> function) {
  auto done = std::make_shared<TThreadEvent>();
  std::thread thread([done, function = std::move(function)] {
    function();
    done->Signal();
  });
  if (!done->Wait(milliseconds)) {
    thread.detach();
    return false;
  }
  thread.join();
  return true;
}

// Waits without sleeping until the given number of threads queue for the
// lock.
void WaitForWaiters(const TFairLock& lock, int count) {
  while (lock.WaitingCount() < count) std::this_thread::yield();
}

// Whether another thread enters the lock now, without waiting (and leaves
// it again).
bool OtherThreadEnters(TFairLock& lock) {
  bool entered = false;
  std::thread([&] {
    entered = lock.TryEnter();
    if (entered) lock.Leave();
  }).join();
  return entered;
}

}  // namespace

TEST(ThreadEventTest, AutoResetAndZeroWait) {
  TThreadEvent event;
  EXPECT_FALSE(event.Wait(0));
  event.Signal();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0)) << "a successful wait resets the event";

  std::thread signaller([&] { event.Signal(); });
  EXPECT_TRUE(event.Wait(-1));
  signaller.join();
}

TEST(ThreadEventTest, WaitForAllEvents) {
  TThreadEvent a;
  TThreadEvent b;
  std::thread signaller([&] {
    b.Signal();
    a.Signal();
  });
  EXPECT_TRUE(WaitForAllEvents({&a, &b}));
  signaller.join();
  EXPECT_FALSE(a.Wait(0));
  EXPECT_FALSE(b.Wait(0));

  EXPECT_FALSE(WaitForAllEvents({&a, nullptr}));
  std::vector<TThreadEvent*> tooMany(65, &a);
  EXPECT_FALSE(WaitForAllEvents(tooMany));
}

TEST(CriticalSectionTest, ReentrantForItsOwnerOnly) {
  TCriticalSection section;
  section.Enter();
  ASSERT_TRUE(section.TryEnter());
  bool otherEntered = true;
  std::thread([&] { otherEntered = section.TryEnter(); }).join();
  EXPECT_FALSE(otherEntered);
  section.Leave();
  std::thread([&] { otherEntered = section.TryEnter(); }).join();
  EXPECT_FALSE(otherEntered) << "entered twice, left once";
  section.Leave();
  std::thread([&] {
    otherEntered = section.TryEnter();
    if (otherEntered) section.Leave();
  }).join();
  EXPECT_TRUE(otherEntered);
}

// A thread that leaves the lock and takes it back at once, in a loop, while
// another waits: the waiter gets in at the first release. A mutex that
// hands the lock to whoever asks first lets the loop win for thousands of
// rounds.
TEST(FairLockTest, AThreadReTakingItInALoopLetsTheWaiterInAtTheFirstRelease) {
  constexpr int kMostReTakes = 2000;
  TFairLock lock;
  std::atomic<int> reTakes{0};
  std::atomic<int> reTakesWhenIn{-1};
  lock.Enter();
  std::thread waiter([&] {
    lock.Enter();
    reTakesWhenIn = reTakes.load();
    lock.Leave();
  });
  WaitForWaiters(lock, 1);
  while (reTakesWhenIn.load() < 0 && reTakes.load() < kMostReTakes) {
    lock.Leave();
    lock.Enter();
    reTakes.fetch_add(1);
  }
  lock.Leave();
  waiter.join();
  EXPECT_EQ(reTakesWhenIn.load(), 0);
  EXPECT_EQ(reTakes.load(), 1);
  EXPECT_EQ(lock.WaitingCount(), 0);
}

TEST(FairLockTest, WaitersEnterInTheOrderTheyCame) {
  constexpr int kWaiters = 4;
  TFairLock lock;
  std::vector<int> order;  // written under the lock
  std::vector<std::thread> waiters;
  lock.Enter();
  for (int w = 0; w < kWaiters; ++w) {
    waiters.emplace_back([&lock, &order, w] {
      lock.Enter();
      order.push_back(w);
      lock.Leave();
    });
    WaitForWaiters(lock, w + 1);
  }
  lock.Leave();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(FairLockTest, ReentrantForItsOwnerAndNeverEnteredAheadOfAWaiter) {
  TFairLock lock;
  lock.Enter();
  ASSERT_TRUE(lock.TryEnter());
  lock.Enter();
  EXPECT_FALSE(OtherThreadEnters(lock));
  lock.Leave();
  lock.Leave();
  EXPECT_FALSE(OtherThreadEnters(lock)) << "entered thrice, left twice";

  // A waiter queues; the owner still re-enters, a third thread doesn't.
  std::atomic<bool> waiterIn{false};
  std::thread waiter([&] {
    lock.Enter();
    waiterIn = true;
    lock.Leave();
  });
  WaitForWaiters(lock, 1);
  EXPECT_TRUE(lock.TryEnter());
  lock.Leave();
  EXPECT_FALSE(OtherThreadEnters(lock));
  EXPECT_FALSE(waiterIn.load());
  lock.Leave();
  waiter.join();
  EXPECT_TRUE(waiterIn.load());
  EXPECT_TRUE(OtherThreadEnters(lock));
  EXPECT_TRUE(lock.TryEnter());
  lock.Leave();
}

TEST(ReadWriteLockTest, ReentrantReadWriteAndUpgrade) {
  auto lock = std::make_shared<TReadWriteLock>();
  // The writer may read and write again; the only reader may write. A lock
  // that refuses its own holder deadlocks here, and the wait fails.
  EXPECT_TRUE(FinishesWithin(kDeadlockLimitMs, [lock] {
    lock->LockWrite();
    lock->LockRead();
    lock->LockWrite();
    lock->UnlockWrite();
    lock->UnlockRead();
    lock->UnlockWrite();

    lock->LockRead();
    lock->LockWrite();
    lock->UnlockWrite();
    lock->UnlockRead();
    // Unlocking without holding changes nothing.
    lock->UnlockRead();
    lock->UnlockWrite();
  }));
  // Every hold was given back: another thread writes, and then reads.
  EXPECT_TRUE(FinishesWithin(kDeadlockLimitMs, [lock] {
    lock->LockWrite();
    lock->UnlockWrite();
    lock->LockRead();
    lock->UnlockRead();
  }));
}

TEST(ReadWriteLockTest, TwiceReadMustBeReleasedTwiceBeforeAWriter) {
  TReadWriteLock lock;
  TThreadEvent writerIn;
  std::atomic<bool> writerHolds{false};
  lock.LockRead();
  lock.LockRead();
  std::thread writer([&] {
    lock.LockWrite();
    writerHolds = true;
    writerIn.Signal();
    lock.UnlockWrite();
  });
  lock.UnlockRead();
  EXPECT_FALSE(writerIn.Wait(30));
  EXPECT_FALSE(writerHolds);
  lock.UnlockRead();
  EXPECT_TRUE(writerIn.Wait(-1));
  writer.join();
}

TEST(ReadWriteLockTest, WritersExcludeReadersAcrossThreads) {
  TReadWriteLock lock;
  int shared = 0;
  std::atomic<int> readersInside{0};
  std::atomic<bool> overlap{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if ((i + t) % 4 == 0) {
          lock.LockWrite();
          if (readersInside.load() != 0) overlap = true;
          ++shared;
          lock.UnlockWrite();
        } else {
          lock.LockRead();
          ++readersInside;
          [[maybe_unused]] volatile int seen = shared;
          --readersInside;
          lock.UnlockRead();
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlap);
  EXPECT_EQ(shared, 200);
}

}  // namespace velmora
