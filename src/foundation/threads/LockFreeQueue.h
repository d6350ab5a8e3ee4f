#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace velmora {

// A bounded queue that any number of threads push to and pop from without
// a lock or an allocation: each cell carries a turn number that tells
// pushers and poppers whose turn the cell is. A full queue refuses the
// push. What one thread pushes is popped in its order.
template <typename T>
class TLockFreeQueue {
 public:
  // The room is rounded up to a power of two.
  explicit TLockFreeQueue(size_t room) {
    size_t size = 2;
    while (size < room) size *= 2;
    mMask = size - 1;
    mpCells = std::make_unique<TCell[]>(size);
    for (size_t i = 0; i < size; ++i) {
      mpCells[i].mTurn.store(i, std::memory_order_relaxed);
    }
  }
  TLockFreeQueue(const TLockFreeQueue&) = delete;
  TLockFreeQueue& operator=(const TLockFreeQueue&) = delete;

  size_t Room() const { return mMask + 1; }

  bool Push(const T& value) {
    size_t position = mPushAt.load(std::memory_order_relaxed);
    TCell* cell = nullptr;
    for (;;) {
      cell = &mpCells[position & mMask];
      const size_t turn = cell->mTurn.load(std::memory_order_acquire);
      const intptr_t ahead = intptr_t(turn) - intptr_t(position);
      if (ahead == 0) {
        if (mPushAt.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
      } else if (ahead < 0) {
        return false;  // full: the cell still holds a value a popper has to take
      } else {
        position = mPushAt.load(std::memory_order_relaxed);
      }
    }
    cell->mValue = value;
    cell->mTurn.store(position + 1, std::memory_order_release);
    return true;
  }

  bool Pop(T& value) {
    size_t position = mPopAt.load(std::memory_order_relaxed);
    TCell* cell = nullptr;
    for (;;) {
      cell = &mpCells[position & mMask];
      const size_t turn = cell->mTurn.load(std::memory_order_acquire);
      const intptr_t ahead = intptr_t(turn) - intptr_t(position + 1);
      if (ahead == 0) {
        if (mPopAt.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) break;
      } else if (ahead < 0) {
        return false;  // empty
      } else {
        position = mPopAt.load(std::memory_order_relaxed);
      }
    }
    value = cell->mValue;
    cell->mTurn.store(position + mMask + 1, std::memory_order_release);
    return true;
  }

 private:
  struct TCell {
    std::atomic<size_t> mTurn{0};
    T mValue{};
  };
  std::unique_ptr<TCell[]> mpCells;
  size_t mMask = 0;
  alignas(64) std::atomic<size_t> mPushAt{0};
  alignas(64) std::atomic<size_t> mPopAt{0};
};

}  // namespace velmora
