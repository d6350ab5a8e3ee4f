#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The delay lines of the comb models built on audio threads, one pool per
// plug-in instance, so that building a comb there never touches the heap.
// A block is a small header (its in-use state) followed by 16384 floats.
// The pool refills itself through the GUI role whenever fewer than 12
// blocks are free.
//
// Acquiring and releasing take no lock: each block's in-use state is an
// atomic flag, and the block list is a fixed array of 192 slots that only
// grows, by claiming its next slot atomically.
class TVACombFilterDelayLineAllocator : public TReferenceCountable,
                                        public TSingleton<TVACombFilterDelayLineAllocator> {
 public:
  static constexpr int32_t kBlockFloats = 16384;
  static constexpr int32_t kRefillBlocks = 12;
  static constexpr int32_t kMaxBlocks = 192;

  // Allocates 12 free blocks.
  TVACombFilterDelayLineAllocator();
  ~TVACombFilterDelayLineAllocator() override;
  TVACombFilterDelayLineAllocator(const TVACombFilterDelayLineAllocator&) = delete;
  TVACombFilterDelayLineAllocator& operator=(const TVACombFilterDelayLineAllocator&) = delete;

  // The audio base's start-up and shut-down hooks call these: the pool of
  // the calling thread's instance, made for every later instance too.
  static void CreateSingleton();
  static void ReleaseSingleton();

  // The float area of a free block. When none is free, a block is
  // allocated on the spot (and logged under "VAFilters"); a refill is
  // requested whenever fewer than 12 blocks stay free.
  float* AcquireBlock();
  // Null is ignored; a block released twice counts once.
  void ReleaseBlock(float* area);

  int32_t BlockCount() const { return mBlockCount.load(std::memory_order_acquire); }
  int64_t BlocksInUse() const { return mBlocksInUse.load(std::memory_order_acquire); }
  bool IsRefillPending() const { return mRefillPending.load(std::memory_order_acquire) != 0; }

  // Posts a refill command to the GUI role unless one is pending. The GUI
  // role allocates the blocks and hands them to the Audio role, which adds
  // them here.
  void RequestRefill();
  // A refill that could not allocate: the next request may post again.
  void CancelRefill();
  // Audio role: appends the blocks that fit and clears the pending flag;
  // returns how many it took (from the front of the array).
  int32_t AddBlocks(uint8_t* const* blocks, int32_t count);

  // A new block, marked free; throws TOutOfMemoryException.
  static uint8_t* NewBlock();
  static void FreeBlock(uint8_t* block);

 private:
  bool AppendBlock(uint8_t* block);

  std::atomic<uint8_t*> mBlocks[kMaxBlocks];
  // Slots handed out; a claimed slot may still be null while it is filled.
  std::atomic<int32_t> mClaimedSlots{0};
  std::atomic<int32_t> mBlockCount{0};
  std::atomic<int64_t> mBlocksInUse{0};
  std::atomic<int64_t> mRefillPending{0};
};

}  // namespace velmora
