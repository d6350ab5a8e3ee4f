#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace velmora {

// A re-entrant lock for short sections (queues' receiver locks, role locks,
// pools, the weak-pointer registry). It spins a while before it blocks.
class TCriticalSection {
 public:
  static constexpr int kSpinCount = 4000;

  TCriticalSection();
  ~TCriticalSection();
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Enter();
  void Leave();
  // True when entered.
  bool TryEnter();

 private:
  pthread_mutex_t mMutex;
};

// Holds a TCriticalSection for a scope.
class TScopedLock {
 public:
  explicit TScopedLock(TCriticalSection& section) : mSection(section) { mSection.Enter(); }
  ~TScopedLock() { mSection.Leave(); }
  TScopedLock(const TScopedLock&) = delete;
  TScopedLock& operator=(const TScopedLock&) = delete;

 private:
  TCriticalSection& mSection;
};

// An auto-reset event: unnamed, initially not signalled. One Signal wakes at
// most one waiter, and a successful Wait resets the event.
class TThreadEvent {
 public:
  TThreadEvent() = default;
  TThreadEvent(const TThreadEvent&) = delete;
  TThreadEvent& operator=(const TThreadEvent&) = delete;

  // True when the event was signalled within the given milliseconds (0
  // tests without waiting; a negative time waits without limit).
  bool Wait(int milliseconds);
  void Signal();

 private:
  std::mutex mMutex;
  std::condition_variable mCondition;
  bool mSignalled = false;
};

// A wake-up that real-time code may signal: posting takes no lock (a
// semaphore). Signals while nobody waits add up to one.
class TWakeSignal {
 public:
  TWakeSignal();
  ~TWakeSignal();
  TWakeSignal(const TWakeSignal&) = delete;
  TWakeSignal& operator=(const TWakeSignal&) = delete;

  void Signal();
  // Returns when signalled or after the milliseconds; a negative time waits
  // without limit.
  void Wait(int milliseconds);

 private:
  sem_t mSemaphore;
};

// Waits without time limit until every event was signalled. At most 64
// events; more, or a null entry, gives false without waiting.
bool WaitForAllEvents(const std::vector<TThreadEvent*>& events);

// The re-entrant read-write lock that guards the instance tables. Writers
// are preferred over new readers, except threads that already read or hold
// the write lock; the writer may read, and the only reader may upgrade to
// writing. Waiters poll every 5 ms besides being woken by the event.
class TReadWriteLock {
 public:
  TReadWriteLock();
  TReadWriteLock(const TReadWriteLock&) = delete;
  TReadWriteLock& operator=(const TReadWriteLock&) = delete;

  void LockRead();
  void UnlockRead();
  void LockWrite();
  void UnlockWrite();

 private:
  struct TReader {
    uint64_t mThreadId;
    int32_t mCount;
  };

  int FindReader(uint64_t threadId) const;

  TCriticalSection mSection;
  TThreadEvent mEvent;
  std::vector<TReader> mReaders;
  int32_t mWaitingWriters = 0;  // changed atomically, read under mSection
  int32_t mWriteCount = 0;
  uint64_t mWriterId = 0;
};

// Holds a TReadWriteLock for reading or for writing for a scope, so that
// an exception can't leave it locked.
class TScopedReadWriteLock {
 public:
  enum TMode { kRead, kWrite };
  TScopedReadWriteLock(TReadWriteLock& lock, TMode mode) : mLock(lock), mMode(mode) {
    if (mMode == kRead) {
      mLock.LockRead();
    } else {
      mLock.LockWrite();
    }
  }
  ~TScopedReadWriteLock() {
    if (mMode == kRead) {
      mLock.UnlockRead();
    } else {
      mLock.UnlockWrite();
    }
  }
  TScopedReadWriteLock(const TScopedReadWriteLock&) = delete;
  TScopedReadWriteLock& operator=(const TScopedReadWriteLock&) = delete;

 private:
  TReadWriteLock& mLock;
  TMode mMode;
};

// An id for the calling thread, never 0.
uint64_t CurrentThreadId();

}  // namespace velmora
