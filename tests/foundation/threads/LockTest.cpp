#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/threads/Lock.h"

namespace velmora {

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

TEST(ReadWriteLockTest, ReentrantReadWriteAndUpgrade) {
  TReadWriteLock lock;
  // The writer may read and write again; the only reader may write.
  lock.LockWrite();
  lock.LockRead();
  lock.LockWrite();
  lock.UnlockWrite();
  lock.UnlockRead();
  lock.UnlockWrite();

  lock.LockRead();
  lock.LockWrite();
  lock.UnlockWrite();
  lock.UnlockRead();
  // Unlocking without holding changes nothing.
  lock.UnlockRead();
  lock.UnlockWrite();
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
