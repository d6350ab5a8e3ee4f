#include "foundation/threads/Command.h"

#include <algorithm>

#include "foundation/memory/Memory.h"
#include "foundation/memory/MemoryHooks.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/memory/TouchPages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/threads/ProcessorInfo.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/ThreadsLog.h"

namespace velmora {

// ---- chunks and blocks

struct TCommandPoolAllocator::TChunkHeader {
  TMemoryBlock* mpBlock;
  int32_t mSize;  // positive: free payload; negative: minus the payload in use
  int32_t mReserved;
};
static_assert(sizeof(TCommandPoolAllocator::TChunkHeader) == TCommandPoolAllocator::kHeaderSize);

class TCommandPoolAllocator::TMemoryBlock : public TReferenceCountable {
 public:
  // A block cut from the pool's preallocated area does not own its memory.
  TMemoryBlock(uint8_t* memory, bool owned) : mpMemory(memory), mOwned(owned), mLaidOut(owned) {}
  ~TMemoryBlock() override {
    if (mOwned) MemFree(mpMemory);
  }
  // Pool memory dies with its pool, wherever that happens.
  bool DeleteInGuiThread() const override { return false; }

  // -1: search the block; -2: its owner is searching it; otherwise the
  // largest free payload the last complete search found.
  std::atomic<int64_t> mHint{-1};
  uint8_t* mpMemory;
  bool mOwned;
  // Written by the pool's owner only: whether the block holds chunks yet.
  bool mLaidOut;
  // The next block of the pool's walk; set once, when it is appended.
  std::atomic<TMemoryBlock*> mpNext{nullptr};
};

// Asks the GUI role for blocks. Made once with its pool, from the pool
// itself, so that asking needs no command memory.
class TCommandPoolAllocator::TRefillCommand : public TCommand {
 public:
  explicit TRefillCommand(TCommandPoolAllocator* pool) : mpPool(pool) {}
  // Outside the GUI role nothing is added; a later allocation asks again.
  void Execute() override {
    TScopeExit answered(
        [this] { mpPool->mRefillRequested.store(false, std::memory_order_release); });
    if (InThreadRole(kThreadRoleGui)) {
      mpPool->Refill();
    }
  }

 private:
  // The pool holds this command and outlives every queue it is posted to.
  TCommandPoolAllocator* mpPool;
};

namespace {

using TChunkHeader = TCommandPoolAllocator::TChunkHeader;
constexpr size_t kHeaderSize = TCommandPoolAllocator::kHeaderSize;

TChunkHeader* HeaderAt(uint8_t* memory, size_t offset) {
  return reinterpret_cast<TChunkHeader*>(memory + offset);
}

TChunkHeader* HeaderOf(const void* payload) {
  return reinterpret_cast<TChunkHeader*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(payload)) -
                                         TCommandPoolAllocator::kHeaderSize);
}

// Any thread may flip the sign of a chunk in use while the pool's owner
// walks the block, so sizes are read and written atomically.
int32_t LoadSize(TChunkHeader* header) {
  return std::atomic_ref<int32_t>(header->mSize).load(std::memory_order_acquire);
}

void StoreSize(TChunkHeader* header, int32_t size) {
  std::atomic_ref<int32_t>(header->mSize).store(size, std::memory_order_release);
}

void MakeChunk(uint8_t* memory, size_t offset, TCommandPoolAllocator::TMemoryBlock* block,
               int32_t size) {
  TChunkHeader* header = HeaderAt(memory, offset);
  header->mpBlock = block;
  header->mReserved = 0;
  StoreSize(header, size);
}

// A block's hint while its owner walks it.
constexpr int64_t kWalkingHint = -2;

constexpr size_t RoundUpTo8(size_t size) { return (size + 7) & ~size_t(7); }

// 0 and sizes beyond a block's payload are no chunk's: a walk that meets
// one stops there.
bool IsChunkSize(int32_t chunk, size_t blockSize) {
  const auto limit = static_cast<int32_t>(blockSize - kHeaderSize);
  return chunk != 0 && chunk <= limit && chunk >= -limit;
}

// Joins the free chunks that follow the free chunk at `offset` to it and
// returns its payload size.
int32_t MergeFollowingFreeChunks(uint8_t* memory, size_t blockSize, size_t offset, int32_t chunk) {
  const auto limit = static_cast<int32_t>(blockSize - kHeaderSize);
  TChunkHeader* header = HeaderAt(memory, offset);
  for (;;) {
    const size_t next = offset + kHeaderSize + static_cast<size_t>(chunk);
    if (next + kHeaderSize > blockSize) {
      break;
    }
    const int32_t following = LoadSize(HeaderAt(memory, next));
    if (following <= 0 || following > limit) {
      break;
    }
    chunk += following + static_cast<int32_t>(kHeaderSize);
    StoreSize(header, chunk);
  }
  return chunk;
}

// Marks n payload bytes of the free chunk at `offset` in use; what is left
// beyond them becomes a free chunk of its own.
void TakeChunk(uint8_t* memory, TCommandPoolAllocator::TMemoryBlock* block, size_t offset,
               int32_t chunk, size_t n) {
  const auto need = static_cast<int32_t>(n + kHeaderSize);
  TChunkHeader* header = HeaderAt(memory, offset);
  if (chunk > need) {
    MakeChunk(memory, offset + kHeaderSize + n, block, chunk - need);
    StoreSize(header, -static_cast<int32_t>(n));
  } else {
    StoreSize(header, -need);
  }
}

}  // namespace

// ---- TCommandPoolAllocator

TCommandPoolAllocator::TCommandPoolAllocator(TGrowth growth)
    : mBlockSize(std::max<size_t>(SystemPageSize(), 4096)), mGrowth(growth) {
  const size_t count = kPreallocatedBytes / mBlockSize;
  // One page-aligned area cut into the blocks: its pages stay untouched
  // until a block is first used or prepared.
  try {
    mpArea = static_cast<uint8_t*>(
        MemAllocAligned(count * mBlockSize, mBlockSize, "#CommandPoolAllocator"));
  } catch (const TOutOfMemoryException&) {
  }
  if (!mpArea) {
    throw TReadableException(
        TString::Format("Fatal Error. Failed to preallocate basic command queue memory!"));
  }
  mBlocks.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    AppendBlock(new TMemoryBlock(mpArea + i * mBlockSize, false));
  }
}

TCommandPoolAllocator::~TCommandPoolAllocator() {
  // The refill command lives in the first block.
  mpRefill = nullptr;
  mBlocks.clear();
  MemFreeAligned(mpArea);
}

void TCommandPoolAllocator::Prepare() {
  // The list, not the vector: a refill may move the vector meanwhile.
  for (TMemoryBlock* block = mpFirstBlock; block && !block->mOwned;
       block = block->mpNext.load(std::memory_order_acquire)) {
    LayOut(block);
  }
  // The owner's first call: the pool's request for blocks is carved here,
  // so that pools no thread prepares keep their pages untouched.
  if (mGrowth == TGrowth::kByRefill && !mpRefill) {
    if (void* memory = Allocate(sizeof(TRefillCommand))) {
      // The class's own new picks a pool by role; this one lives here.
      mpRefill = ::new (memory) TRefillCommand(this);
    }
  }
}

// A preallocated block becomes one free chunk when first used.
void TCommandPoolAllocator::LayOut(TMemoryBlock* block) {
  if (!block->mLaidOut) {
    MakeChunk(block->mpMemory, 0, block, static_cast<int32_t>(mBlockSize - kHeaderSize));
    block->mLaidOut = true;
  }
}

size_t TCommandPoolAllocator::BlockCount() const {
  return mBlockCount.load(std::memory_order_acquire);
}

void* TCommandPoolAllocator::Allocate(size_t size) {
  if (size == 0 || size > mBlockSize - kHeaderSize) {
    return nullptr;
  }
  // Command sizes are multiples of 8 already; rounding keeps every chunk
  // header aligned for other requests too.
  const size_t n = RoundUpTo8(size);
  size_t index = 0;
  for (TMemoryBlock* block = mpFirstBlock; block;
       block = block->mpNext.load(std::memory_order_acquire), ++index) {
    if (void* payload = AllocateFromBlock(block, n)) {
      if (mGrowth == TGrowth::kByRefill && index + kRefillBlocks >= BlockCount()) {
        RequestRefill();
      }
      return payload;
    }
  }
  if (mGrowth == TGrowth::kByRefill) {
    // Only the owner counts, so no read-modify-write is needed.
    mRefusals.store(mRefusals.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    RequestRefill();
    return nullptr;
  }
  return AllocateFromNewBlock(n);
}

void* TCommandPoolAllocator::AllocateFromBlock(TMemoryBlock* block, size_t n) {
  const auto need = static_cast<int64_t>(n + kHeaderSize);
  const int64_t hint = block->mHint.load();
  if (hint >= 0 && hint < need) {
    return nullptr;
  }
  // Marks the walk, so that a free during it, even of a chunk already
  // passed, leaves its -1 for the end of the walk to find; the exchange
  // also makes an earlier free's chunk visible to the walk.
  block->mHint.exchange(kWalkingHint);
  LayOut(block);
  uint8_t* memory = block->mpMemory;
  int64_t largest = 0;
  size_t offset = 0;
  while (offset + kHeaderSize <= mBlockSize) {
    TChunkHeader* header = HeaderAt(memory, offset);
    int32_t chunk = LoadSize(header);
    if (!IsChunkSize(chunk, mBlockSize)) {
      break;
    }
    if (chunk < 0) {
      offset += static_cast<size_t>(-chunk) + kHeaderSize;
      continue;
    }
    chunk = MergeFollowingFreeChunks(memory, mBlockSize, offset, chunk);
    largest = std::max<int64_t>(largest, chunk);
    if (chunk < need) {
      offset += static_cast<size_t>(chunk) + kHeaderSize;
      continue;
    }
    TakeChunk(memory, block, offset, chunk, n);
    block->mHint.store(-1, std::memory_order_release);
    return memory + offset + kHeaderSize;
  }
  // A free in another thread may have reset the hint meanwhile; keep -1.
  int64_t walking = kWalkingHint;
  block->mHint.compare_exchange_strong(walking, largest);
  return nullptr;
}

void* TCommandPoolAllocator::AllocateFromNewBlock(size_t n) {
  TMemoryBlock* block = NewBlock();
  if (!block) {
    return nullptr;
  }
  // The rest becomes a free chunk only when its header and some payload fit
  // inside the block; otherwise the request takes the whole block.
  uint8_t* memory = block->mpMemory;
  if (n + 2 * kHeaderSize < mBlockSize) {
    MakeChunk(memory, kHeaderSize + n, block,
              static_cast<int32_t>(mBlockSize - n - 2 * kHeaderSize));
    MakeChunk(memory, 0, block, -static_cast<int32_t>(n));
  } else {
    MakeChunk(memory, 0, block, -static_cast<int32_t>(mBlockSize - kHeaderSize));
  }
  AppendBlock(block);
  return memory + kHeaderSize;
}

TCommandPoolAllocator::TMemoryBlock* TCommandPoolAllocator::NewBlock() {
  uint8_t* memory = nullptr;
  try {
    memory = static_cast<uint8_t*>(MemAlloc("#CommandPoolAllocator", mBlockSize));
    auto* block = new TMemoryBlock(memory, true);
    MakeChunk(memory, 0, block, static_cast<int32_t>(mBlockSize - kHeaderSize));
    return block;
  } catch (...) {
    MemFree(memory);
    return nullptr;
  }
}

void TCommandPoolAllocator::AppendBlock(TMemoryBlock* block) {
  // Freed again when the list can't take it.
  const TPtr<TMemoryBlock> owned(block);
  TScopedLock lock(mBlockListLock);
  TMemoryBlock* last = mBlocks.empty() ? nullptr : mBlocks.back().Get();
  mBlocks.push_back(owned);
  // The block's chunks are written before the walk can reach it.
  if (last) {
    last->mpNext.store(block, std::memory_order_release);
  } else {
    mpFirstBlock = block;
  }
  mBlockCount.fetch_add(1, std::memory_order_release);
}

void TCommandPoolAllocator::RequestRefill() {
  // Asked on most takes from the last blocks: a plain look spares the
  // exchange below while a request is out.
  if (mRefillRequested.load(std::memory_order_relaxed)) {
    return;
  }
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (!communicator || !mpRefill || mRefillRequested.exchange(true, std::memory_order_acq_rel)) {
    return;
  }
  communicator->PostCommand(kThreadRoleGui, mpRefill.Get());
}

void TCommandPoolAllocator::Refill() {
  for (size_t i = 0; i < kRefillBlocks; ++i) {
    TMemoryBlock* block = NewBlock();
    if (!block) {
      return;
    }
    // The audio side writes anywhere in the block: its pages are mapped in
    // here, not at that thread's first use.
    TouchPages(block->mpMemory, mBlockSize);
    AppendBlock(block);
  }
}

void TCommandPoolAllocator::Free(void* payload) {
  if (!payload) {
    return;
  }
  TChunkHeader* header = HeaderOf(payload);
  // Read the block first: once the chunk is free its owner may merge it and
  // reuse its header bytes.
  TMemoryBlock* block = header->mpBlock;
  const int32_t size = LoadSize(header);
  if (size < 0) {
    StoreSize(header, -size);
  }
  block->mHint.exchange(-1);
}

bool TCommandPoolAllocator::Owns(const void* payload) const {
  const auto* bytes = static_cast<const uint8_t*>(payload);
  for (const TMemoryBlock* block = mpFirstBlock; block;
       block = block->mpNext.load(std::memory_order_acquire)) {
    if (bytes >= block->mpMemory && bytes < block->mpMemory + mBlockSize) {
      return true;
    }
  }
  return false;
}

const TCommandPoolAllocator::TMemoryBlock* TCommandPoolAllocator::BlockOf(const void* payload) {
  return HeaderOf(payload)->mpBlock;
}

int64_t TCommandPoolAllocator::HintOf(const TMemoryBlock* block) { return block->mHint.load(); }

int32_t TCommandPoolAllocator::ChunkSizeOf(const void* payload) { return LoadSize(HeaderOf(payload)); }

// ---- TCommandPoolGlobals

TCommandPoolGlobals::TCommandPoolGlobals()
    : mpAudioPool(new TCommandPoolAllocator(TCommandPoolAllocator::TGrowth::kByRefill)),
      mpSharedPool(new TCommandPoolAllocator) {
  mpAudioPool->Prepare();
  const int32_t workers = LogicalProcessorCount();
  if (workers >= 2) {
    mWorkerPools.reserve(workers);
    for (int32_t i = 0; i < workers; ++i) {
      mWorkerPools.emplace_back(
          new TCommandPoolAllocator(TCommandPoolAllocator::TGrowth::kByRefill));
    }
  }
}

void TCommandPoolGlobals::PrepareWorkerPool(int index) {
  if (index >= 0 && index < WorkerPoolCount()) {
    mWorkerPools[index]->Prepare();
  }
}

void* TCommandPoolGlobals::Allocate(size_t size) {
  if (TThreadManager* manager = TThreadManager::Instance()) {
    const TThreadManager::TLocalThreadInfo info = manager->CurrentThreadInfo();
    if (info.mRole == kThreadRoleAudio) {
      if (info.mWorkerIndex == -1) {
        return mpAudioPool->Allocate(size);
      }
      if (info.mWorkerIndex < WorkerPoolCount()) {
        return mWorkerPools[info.mWorkerIndex]->Allocate(size);
      }
      // More workers than pools: serve it safely from the shared pool.
    }
  }
  TScopedLock lock(mSharedPoolLock);
  return mpSharedPool->Allocate(size);
}

void CreateCommandPools() { TCommandPoolGlobals::Create(); }
void DestroyCommandPools() { TCommandPoolGlobals::Destroy(); }

// ---- TCommand

void* TCommand::operator new(size_t size) noexcept {
  TCommandPoolGlobals* pools = TCommandPoolGlobals::Instance();
  if (!pools) {
    return nullptr;
  }
  try {
    return pools->Allocate(size);
  } catch (...) {
    return nullptr;
  }
}

// A free only flips its own chunk's sign and resets its block's hint, so it
// needs no lock: the audio thread releases commands without blocking.
void TCommand::operator delete(void* block) noexcept { TCommandPoolAllocator::Free(block); }

// ---- general-purpose commands

void RunAndReleaseCommand(TCommand* command) {
  // The queue goes on with the next command; a failure leaves a line.
  try {
    command->Execute();
  } catch (const std::exception& exception) {
    LogThreadsFormat("Commands", "A command failed: %s", exception.what());
  } catch (...) {
    LogThreadsText("Commands", "A command failed");
  }
  command->ReleaseReference();
}

void TDecRefCommand::Execute() {
  TReferenceCountable* object = mpObject;
  mpObject = nullptr;
  if (object) {
    object->ReleaseReference();
  }
}

TCommandDelayer::TCommandDelayer(TCommand* command) : mpCommand(command), mRole(kThreadRoleNone) {
  if (TThreadManager* manager = TThreadManager::Instance()) {
    mRole = manager->CurrentRole();
  }
}

void TCommandDelayer::Execute() {
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->PostCommand(mRole, mpCommand.Get());
  }
}

namespace {

constinit std::atomic<TLowMemoryWarningPresenter> sLowMemoryWarningPresenter{nullptr};

}  // namespace

void SetLowMemoryWarningPresenter(TLowMemoryWarningPresenter presenter) {
  sLowMemoryWarningPresenter.store(presenter, std::memory_order_release);
}

void TMemoryLowMemoryWarningCommand::Execute() {
  if (const TLowMemoryWarningPresenter presenter =
          sLowMemoryWarningPresenter.load(std::memory_order_acquire)) {
    presenter(TString::Format(TString(kLowMemoryWarningText)));
  }
}

}  // namespace velmora
