/*
 * Hands the lock over by ticket: Enter draws a number and sleeps until mServing reaches it, and
 * the outermost Leave moves mServing on by one. mMutex guards only these fields.
 */
#include "foundation/threads/FairLock.h"

#include "foundation/threads/Lock.h"

namespace velmora {

void TFairLock::Enter() {
  const uint64_t self = CurrentThreadId();
  std::unique_lock<std::mutex> lock(mMutex);
  if (mOwnerId == self) {
    ++mDepth;
    return;
  }
  const uint64_t ticket = mNextTicket++;
  mTurn.wait(lock, [this, ticket] { return mServing == ticket; });
  mOwnerId = self;
  mDepth = 1;
}

void TFairLock::Leave() {
  {
    const std::lock_guard<std::mutex> lock(mMutex);
    if (--mDepth > 0) {
      return;
    }
    mOwnerId = 0;
    ++mServing;
    if (mServing == mNextTicket) {
      return;  // nobody waits
    }
  }
  // Wakes all waiters, as waking one could pick a thread whose ticket is not up and leave the
  // right one asleep.
  mTurn.notify_all();
}

bool TFairLock::TryEnter() {
  const uint64_t self = CurrentThreadId();
  const std::lock_guard<std::mutex> lock(mMutex);
  if (mOwnerId == self) {
    ++mDepth;
    return true;
  }
  // Equal counters mean no holder and no waiter.
  if (mServing != mNextTicket) {
    return false;
  }
  ++mNextTicket;
  mOwnerId = self;
  mDepth = 1;
  return true;
}

int TFairLock::WaitingCount() const {
  const std::lock_guard<std::mutex> lock(mMutex);
  // The ticket being served is the holder's, or a waiter's just woken.
  return static_cast<int>(mNextTicket - mServing) - (mOwnerId != 0 ? 1 : 0);
}

}  // namespace velmora
