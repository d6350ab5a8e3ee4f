#pragma once

// For _mm_pause only: <immintrin.h> declares every vector extension, a
// second of parsing in each file that takes this lock.
#include <emmintrin.h>

#include <atomic>
#include <cstdint>

#include "foundation/threads/Lock.h"

namespace velmora {

// A short lock between the audio thread and the mixer's audio workers, for
// sections of a few instructions. It spins instead of sleeping, so taking
// it makes no system call, and the thread that holds it may take it again
// (a command run inside the section sends another one). Only audio threads
// may take it: a thread that can be preempted for long would make the
// others spin.
class TAudioSpinLock {
 public:
  TAudioSpinLock() = default;
  TAudioSpinLock(const TAudioSpinLock&) = delete;
  TAudioSpinLock& operator=(const TAudioSpinLock&) = delete;

  void Enter() {
    const uint64_t self = CurrentThreadId();
    if (mOwner.load(std::memory_order_relaxed) == self) {
      ++mDepth;
      return;
    }
    uint64_t expected = 0;
    while (!mOwner.compare_exchange_weak(expected, self, std::memory_order_acquire,
                                         std::memory_order_relaxed)) {
      expected = 0;
      _mm_pause();
    }
    mDepth = 1;
  }

  void Leave() {
    if (--mDepth == 0) {
      mOwner.store(0, std::memory_order_release);
    }
  }

  bool IsHeldByCaller() const {
    return mOwner.load(std::memory_order_relaxed) == CurrentThreadId();
  }

 private:
  std::atomic<uint64_t> mOwner{0};
  int32_t mDepth = 0;
};

class TScopedAudioSpinLock {
 public:
  explicit TScopedAudioSpinLock(TAudioSpinLock& lock) : mLock(lock) { mLock.Enter(); }
  ~TScopedAudioSpinLock() { mLock.Leave(); }
  TScopedAudioSpinLock(const TScopedAudioSpinLock&) = delete;
  TScopedAudioSpinLock& operator=(const TScopedAudioSpinLock&) = delete;

 private:
  TAudioSpinLock& mLock;
};

}  // namespace velmora
