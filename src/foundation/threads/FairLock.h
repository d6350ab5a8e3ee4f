#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace velmora {

// A re-entrant lock that lets its takers in in the order they came: a
// thread that leaves it and takes it again at once queues behind those
// already waiting, so one that re-takes it in a loop can't starve another
// (a pthread mutex hands it to whoever asks first after the release, nearly
// always the releasing thread). Waiters block, for holds may be long.
class TFairLock {
 public:
  TFairLock() = default;
  TFairLock(const TFairLock&) = delete;
  TFairLock& operator=(const TFairLock&) = delete;

  void Enter();
  void Leave();
  // Enters only when no other thread holds the lock or waits for it; the
  // calling thread's own holds count as free.
  bool TryEnter();
  // The threads waiting to enter at this moment.
  int WaitingCount() const;

 private:
  mutable std::mutex mMutex;
  std::condition_variable mTurn;
  // Each taker draws the next ticket; the lock serves one ticket at a time.
  uint64_t mNextTicket = 0;
  uint64_t mServing = 0;
  uint64_t mOwnerId = 0;
  int32_t mDepth = 0;
};

}  // namespace velmora
