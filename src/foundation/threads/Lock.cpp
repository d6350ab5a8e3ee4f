/*
 * Builds the blocking primitives on pthreads, the standard library and POSIX semaphores. The
 * read-write lock uses two of the others: its critical section guards the reader list and writer
 * fields for short moments, and its event puts a thread to sleep between attempts. A waiting
 * thread gives up the section before it sleeps, then enters it again and tests every condition
 * afresh, so a wake-up is only a hint and never a grant.
 */
#include "foundation/threads/Lock.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <ctime>

namespace velmora {

// ---- TCriticalSection

TCriticalSection::TCriticalSection() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mMutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

TCriticalSection::~TCriticalSection() { pthread_mutex_destroy(&mMutex); }

void TCriticalSection::Enter() {
  // Up to 4000 tries without sleeping, since a short section is likely to be freed meanwhile; only
  // then does the thread block.
  for (int spin = 0; spin < kSpinCount; ++spin) {
    if (pthread_mutex_trylock(&mMutex) == 0) {
      return;
    }
    __builtin_ia32_pause();
  }
  pthread_mutex_lock(&mMutex);
}

// The mutex is recursive, so it becomes free only after as many Leave calls as successful entries
// by the owning thread.
void TCriticalSection::Leave() { pthread_mutex_unlock(&mMutex); }

bool TCriticalSection::TryEnter() { return pthread_mutex_trylock(&mMutex) == 0; }

// ---- TThreadEvent

bool TThreadEvent::Wait(int milliseconds) {
  std::unique_lock<std::mutex> lock(mMutex);
  if (milliseconds < 0) {
    mCondition.wait(lock, [this] { return mSignalled; });
  } else if (!mCondition.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                  [this] { return mSignalled; })) {
    return false;
  }
  // Cleared while the mutex is still held, so two waiters can't both consume one Signal.
  mSignalled = false;
  return true;
}

void TThreadEvent::Signal() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mSignalled = true;
  }
  mCondition.notify_one();
}

bool WaitForAllEvents(const std::vector<TThreadEvent*>& events) {
  if (events.size() > 64) {
    return false;
  }
  for (TThreadEvent* event : events) {
    if (!event) {
      return false;
    }
  }
  // Waiting in list order is enough: an event signalled early stays signalled until its turn. Null
  // entries were ruled out beforehand, so a refused call consumes no signal.
  for (TThreadEvent* event : events) {
    event->Wait(-1);
  }
  return true;
}

// ---- TReadWriteLock

// The thread's own descriptor, read without a call into the kernel: the
// audio thread asks for it.
uint64_t CurrentThreadId() { return static_cast<uint64_t>(pthread_self()); }

TReadWriteLock::TReadWriteLock() { mReaders.reserve(7); }

// Gives the index in mReaders, or -1. Callers hold mSection, since the list may change otherwise.
int TReadWriteLock::FindReader(uint64_t threadId) const {
  for (size_t i = 0; i < mReaders.size(); ++i) {
    if (mReaders[i].mThreadId == threadId) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void TReadWriteLock::LockRead() {
  const uint64_t id = CurrentThreadId();
  mSection.Enter();
  for (;;) {
    // A thread that already reads passes even with writers waiting; those wait for its read to
    // end, so holding it back would block both.
    if (FindReader(id) != -1) {
      break;
    }
    if (__atomic_load_n(&mWaitingWriters, __ATOMIC_SEQ_CST) + mWriteCount == 0) {
      break;
    }
    if (mWriterId == id) {
      break;
    }
    mSection.Leave();
    mEvent.Wait(5);
    mSection.Enter();
  }
  const int reader = FindReader(id);
  if (reader != -1) {
    ++mReaders[reader].mCount;
  } else {
    mReaders.push_back({id, 1});
  }
  mSection.Leave();
}

void TReadWriteLock::UnlockRead() {
  const uint64_t id = CurrentThreadId();
  TScopedLock lock(mSection);
  const int reader = FindReader(id);
  if (reader == -1) {
    return;
  }
  if (--mReaders[reader].mCount == 0) {
    mReaders.erase(mReaders.begin() + reader);
    mEvent.Signal();
  }
}

void TReadWriteLock::LockWrite() {
  const uint64_t id = CurrentThreadId();
  mSection.Enter();
  for (;;) {
    if (mReaders.empty() && mWriteCount == 0) {
      break;
    }
    if (mWriteCount > 0 && mWriterId == id) {
      break;
    }
    // Upgrade of the sole reader. Its entry stays in mReaders, so it still reads after UnlockWrite
    // and owes its UnlockRead.
    if (mWriteCount == 0 && mReaders.size() == 1 && mReaders[0].mThreadId == id) {
      break;
    }
    mSection.Leave();
    __atomic_add_fetch(&mWaitingWriters, 1, __ATOMIC_SEQ_CST);
    // The event wakes one waiter, perhaps one that can't proceed yet; the 5 ms limit lets the
    // others look again anyway.
    mEvent.Wait(5);
    __atomic_sub_fetch(&mWaitingWriters, 1, __ATOMIC_SEQ_CST);
    mSection.Enter();
  }
  mWriterId = id;
  ++mWriteCount;
  mSection.Leave();
}

void TReadWriteLock::UnlockWrite() {
  TScopedLock lock(mSection);
  if (mWriteCount > 0 && --mWriteCount == 0) {
    mWriterId = 0;
    mEvent.Signal();
  }
}

// ---- TWakeSignal

TWakeSignal::TWakeSignal() { sem_init(&mSemaphore, 0, 0); }

TWakeSignal::~TWakeSignal() { sem_destroy(&mSemaphore); }

void TWakeSignal::Signal() {
  int value = 0;
  // A count above zero already releases the next Wait, so another post would only add a needless
  // wake-up.
  if (sem_getvalue(&mSemaphore, &value) == 0 && value > 0) {
    return;
  }
  sem_post(&mSemaphore);
}

void TWakeSignal::Wait(int milliseconds) {
  if (milliseconds < 0) {
    while (sem_wait(&mSemaphore) != 0 && errno == EINTR) {
    }
    return;
  }
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  // Carries whole seconds out of the nanoseconds: 1500 ms added to 700000000 ns gives 2200000000,
  // so 2 s are added and 200000000 ns remain. The deadline is absolute, so a retry after EINTR
  // doesn't lengthen the wait.
  until.tv_nsec += long(milliseconds) * 1000000L;
  until.tv_sec += until.tv_nsec / 1000000000L;
  until.tv_nsec %= 1000000000L;
  while (sem_clockwait(&mSemaphore, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
  }
}

}  // namespace velmora
