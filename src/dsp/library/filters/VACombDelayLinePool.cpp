/*
 * Hands out fixed-size float blocks for comb delay lines and keeps spares ahead of demand. An
 * acquire scans the slot list for a block whose header it can flip from free to used; a release
 * flips it back, so a listed block is recycled in place until the pool itself goes. When fewer
 * than twelve would stay free, a command goes to the GUI role to allocate, on to the Audio role to
 * append, and back to the GUI role with whatever found no slot. The pending flag is set by the
 * request and cleared when the Audio role takes the blocks or the allocation fails.
 */
#include "dsp/library/filters/VACombDelayLinePool.h"

#include <new>

#include "foundation/memory/Memory.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Log.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"

namespace velmora {

namespace {

enum : uint8_t {
  kBlockFree = 0,
  kBlockUsed = 1,
  // In use and in no slot (the list was full): freed when released.
  kBlockUsedUnlisted = 2
};

// The header keeps the float area 16-byte aligned, as the heap's blocks are.
constexpr size_t kHeaderSize = 16;
// With a 4-byte float this is 16 + 16384 * 4 = 65552 bytes.
constexpr size_t kBlockBytes = kHeaderSize + TVACombFilterDelayLineAllocator::kBlockFloats * sizeof(float);

// NewBlock builds the atomic here by placement new; launder turns the raw byte pointer into a
// pointer to that object, so the block must come from NewBlock.
std::atomic<uint8_t>& StateOf(uint8_t* block) {
  return *std::launder(reinterpret_cast<std::atomic<uint8_t>*>(block));
}

float* AreaOf(uint8_t* block) { return reinterpret_cast<float*>(block + kHeaderSize); }

// Inverse of AreaOf. It steps back over the header unchecked, so it takes nothing but a pointer
// AreaOf gave.
uint8_t* BlockOf(float* area) { return reinterpret_cast<uint8_t*>(area) - kHeaderSize; }

// Carries a refill: allocated in the GUI role, added in the Audio role.
// Blocks that no longer fit travel back to the GUI role to be freed there.
class TBlockAllocRequestCommand : public TCommand {
 public:
  explicit TBlockAllocRequestCommand(TVACombFilterDelayLineAllocator* pool) : mpPool(pool) {}
  ~TBlockAllocRequestCommand() override { FreeBlocks(); }

  void Execute() override {
    TThreadManager* manager = TThreadManager::Instance();
    TThreadCommunicator* communicator = TThreadCommunicator::Instance();
    if (!manager || !communicator) return;
    if (manager->IsCurrentThread(kThreadRoleGui)) {
      if (mReturning) {
        FreeBlocks();
        return;
      }
      // The next acquire that finds too few free blocks asks again.
      TScopeExit cancelOnFailure([&] {
        FreeBlocks();
        mpPool->CancelRefill();
      });
      // NewBlock runs before mCount grows, so if it throws, mCount covers just the blocks already
      // made and the guard frees those.
      while (mCount < TVACombFilterDelayLineAllocator::kRefillBlocks)
        mBlocks[mCount++] = TVACombFilterDelayLineAllocator::NewBlock();
      cancelOnFailure.Dismiss();
      communicator->PostCommand(kThreadRoleAudio, this);
    } else if (manager->IsCurrentThread(kThreadRoleAudio)) {
      const int32_t taken = mpPool->AddBlocks(mBlocks, mCount);
      // AddBlocks takes from the front, so the rest move down: with 12 carried and 5 taken,
      // entries 5 to 11 land at 0 to 6 and mCount becomes 7.
      for (int32_t i = taken; i < mCount; ++i) mBlocks[i - taken] = mBlocks[i];
      mCount -= taken;
      if (mCount > 0) {
        mReturning = true;
        communicator->PostCommand(kThreadRoleGui, this);
      }
    }
  }

 private:
  void FreeBlocks() {
    for (int32_t i = 0; i < mCount; ++i) TVACombFilterDelayLineAllocator::FreeBlock(mBlocks[i]);
    mCount = 0;
  }

  TPtr<TVACombFilterDelayLineAllocator> mpPool;
  uint8_t* mBlocks[TVACombFilterDelayLineAllocator::kRefillBlocks] = {};
  int32_t mCount = 0;
  bool mReturning = false;
};

}  // namespace

TVACombFilterDelayLineAllocator::TVACombFilterDelayLineAllocator() {
  // The slots must be null before the guard exists: its clean-up walks the whole array, and
  // FreeBlock skips null.
  for (std::atomic<uint8_t*>& slot : mBlocks) slot.store(nullptr, std::memory_order_relaxed);
  TScopeExit freeOnFailure([&] {
    for (std::atomic<uint8_t*>& slot : mBlocks) FreeBlock(slot.load());
  });
  for (int32_t i = 0; i < kRefillBlocks; ++i) AppendBlock(NewBlock());
  freeOnFailure.Dismiss();
}

TVACombFilterDelayLineAllocator::~TVACombFilterDelayLineAllocator() {
  for (std::atomic<uint8_t*>& slot : mBlocks) FreeBlock(slot.load());
}

void TVACombFilterDelayLineAllocator::CreateSingleton() { Create(); }

void TVACombFilterDelayLineAllocator::ReleaseSingleton() { Destroy(); }

uint8_t* TVACombFilterDelayLineAllocator::NewBlock() {
  uint8_t* block = static_cast<uint8_t*>(MemAlloc("#CombDelayLineMemoryBlock", kBlockBytes));
  ::new (block) std::atomic<uint8_t>(kBlockFree);
  return block;
}

void TVACombFilterDelayLineAllocator::FreeBlock(uint8_t* block) {
  if (block) MemFree(block);
}

bool TVACombFilterDelayLineAllocator::AppendBlock(uint8_t* block) {
  // Concurrent callers get different slots. A claim past the end is undone, so the counter can
  // briefly exceed kMaxBlocks, which is why AcquireBlock caps it.
  const int32_t slot = mClaimedSlots.fetch_add(1, std::memory_order_acq_rel);
  if (slot >= kMaxBlocks) {
    mClaimedSlots.fetch_sub(1, std::memory_order_acq_rel);
    return false;
  }
  // A scan that sees the claim but not yet this store reads null and passes the slot by.
  mBlocks[slot].store(block, std::memory_order_release);
  mBlockCount.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

float* TVACombFilterDelayLineAllocator::AcquireBlock() {
  uint8_t* found = nullptr;
  const int32_t claimed = mClaimedSlots.load(std::memory_order_acquire);
  // Goes from the newest slot down. The compare-exchange lets one thread win a free block; a loser
  // moves on to the next slot.
  for (int32_t i = (claimed < kMaxBlocks ? claimed : kMaxBlocks) - 1; i >= 0 && !found; --i) {
    uint8_t* block = mBlocks[i].load(std::memory_order_acquire);
    uint8_t expected = kBlockFree;
    if (block && StateOf(block).compare_exchange_strong(expected, kBlockUsed,
                                                        std::memory_order_acq_rel))
      found = block;
  }
  if (!found) {
    TLog::Log("VAFilters", "Running out of preallocated delay-lines. Doing a forced emergency alloc...");
    found = NewBlock();
    // Marked used before it is listed, or another thread's scan could take it as soon as it had a
    // slot.
    StateOf(found).store(kBlockUsed, std::memory_order_release);
    if (!AppendBlock(found)) StateOf(found).store(kBlockUsedUnlisted, std::memory_order_release);
  }
  const int64_t inUse = mBlocksInUse.fetch_add(1, std::memory_order_acq_rel) + 1;
  // With the 12 blocks of a new pool, the first acquire leaves 12 - 1 = 11 free and already asks
  // for a refill.
  if (BlockCount() - inUse < kRefillBlocks) RequestRefill();
  return AreaOf(found);
}

void TVACombFilterDelayLineAllocator::ReleaseBlock(float* area) {
  if (!area) return;
  uint8_t* block = BlockOf(area);
  // The exchange returns the old state, so of two releases of a listed block one sees it used and
  // lowers the count.
  const uint8_t state = StateOf(block).exchange(kBlockFree, std::memory_order_acq_rel);
  if (state == kBlockFree) return;
  if (state == kBlockUsedUnlisted) FreeBlock(block);
  mBlocksInUse.fetch_sub(1, std::memory_order_acq_rel);
}

void TVACombFilterDelayLineAllocator::RequestRefill() {
  if (mRefillPending.exchange(1, std::memory_order_acq_rel) != 0) return;
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  TCommand* command = communicator ? new TBlockAllocRequestCommand(this) : nullptr;
  if (!command) {
    // No queue or no command memory: a later acquire tries again.
    mRefillPending.store(0, std::memory_order_release);
    return;
  }
  TPtr<TCommand> hold(command);
  communicator->PostCommand(kThreadRoleGui, command);
}

void TVACombFilterDelayLineAllocator::CancelRefill() {
  mRefillPending.store(0, std::memory_order_release);
}

int32_t TVACombFilterDelayLineAllocator::AddBlocks(uint8_t* const* blocks, int32_t count) {
  // Cleared before the appends, so an acquire running meanwhile may already request the next
  // refill.
  mRefillPending.store(0, std::memory_order_release);
  int32_t taken = 0;
  while (taken < count && AppendBlock(blocks[taken])) ++taken;
  return taken;
}

}  // namespace velmora
