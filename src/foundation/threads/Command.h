#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/String.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/Singleton.h"
#include "foundation/threads/ThreadRole.h"

namespace velmora {

// A counted message carrying one piece of work to another thread role or
// to a later sample time. Commands come from the instance's command pools,
// chosen by the calling thread's role, so that the audio thread's commands
// never touch the heap; new gives null when no pool can serve the request
// (a thread of no instance, or a class larger than a pool block).
class TCommand : public TReferenceCountable {
 public:
  TCommand() = default;

  // Commands die in whichever thread drops their last reference.
  bool DeleteInGuiThread() const override { return false; }
  bool ReadyToBeDeleted() override { return true; }
  virtual void Execute() = 0;

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* block) noexcept;

  // The link of the one queue or scheduler the command is in.
  TCommand* mpNext = nullptr;
  // Sample frame at which a scheduler runs the command.
  int64_t mDueTime = 0;
};

// Runs a command taken from a queue or scheduler and drops the reference
// that held it there. A command that throws is dropped as if it had run,
// so the ones behind it still run.
void RunAndReleaseCommand(TCommand* command);

// A pool of command memory: page-sized blocks cut into chunks. Only the
// pool's owner (one thread at a time) allocates; any thread may free.
// Blocks are only ever appended, so the owner walks them without a lock.
class TCommandPoolAllocator : public TReferenceCountable {
 public:
  // Each chunk starts with this header; the payload follows it.
  struct TChunkHeader;
  class TMemoryBlock;

  // Where further blocks come from once the preallocated ones fill up:
  // the heap at once, or, for pools of threads that must not touch the
  // heap, a refill the GUI role makes. Such a pool asks for it while its
  // last kRefillBlocks blocks still have room, and gives null meanwhile
  // when none has.
  enum class TGrowth { kAtOnce, kByRefill };

  static constexpr size_t kHeaderSize = 16;
  static constexpr size_t kPreallocatedBytes = 0x40000;
  static constexpr size_t kRefillBlocks = 16;

  // Preallocates 256 KiB of whole blocks; throws TReadableException when
  // the heap gives no memory for them. Their pages are first written when
  // a block is first used, or by Prepare.
  explicit TCommandPoolAllocator(TGrowth growth = TGrowth::kAtOnce);
  ~TCommandPoolAllocator() override;
  // Writes every preallocated block, so that a thread that must not fault
  // pages in (the Audio role, an audio worker) never meets a fresh page.
  void Prepare();
  // Pools die with their instance, wherever that happens.
  bool DeleteInGuiThread() const override { return false; }

  size_t BlockSize() const { return mBlockSize; }
  size_t BlockCount() const;
  // A refill was asked for and has not run yet.
  bool IsRefillRequested() const { return mRefillRequested.load(std::memory_order_acquire); }
  // Requests a pool that grows by refills gave null for want of room.
  uint64_t RefusalCount() const { return mRefusals.load(std::memory_order_relaxed); }

  // Null for 0 bytes and for requests larger than a block's payload.
  void* Allocate(size_t size);
  // Null is ignored.
  static void Free(void* payload);

  // Whether the payload lies in one of this pool's blocks.
  bool Owns(const void* payload) const;
  // Test support: the block that holds a payload, and its free-size hint.
  static const TMemoryBlock* BlockOf(const void* payload);
  static int64_t HintOf(const TMemoryBlock* block);
  static int32_t ChunkSizeOf(const void* payload);

 private:
  class TRefillCommand;

  // Null when the block has no free chunk for n bytes; the block's hint
  // then keeps the largest free payload found.
  void* AllocateFromBlock(TMemoryBlock* block, size_t n);
  void* AllocateFromNewBlock(size_t size);
  void LayOut(TMemoryBlock* block);
  // A block of one free chunk from the heap; null when the heap gives none.
  TMemoryBlock* NewBlock();
  void AppendBlock(TMemoryBlock* block);
  void RequestRefill();
  // Appends up to kRefillBlocks blocks; GUI role.
  void Refill();

  TCriticalSection mBlockListLock;
  // Owns the blocks; changed under the lock only.
  std::vector<TPtr<TMemoryBlock>> mBlocks;
  // The walk's order, linked through the blocks.
  TMemoryBlock* mpFirstBlock = nullptr;
  std::atomic<size_t> mBlockCount{0};
  size_t mBlockSize;
  TGrowth mGrowth;
  // The preallocated blocks' memory, in one piece.
  uint8_t* mpArea = nullptr;
  std::atomic<bool> mRefillRequested{false};
  std::atomic<uint64_t> mRefusals{0};
  // Lives in the pool's first block, so it goes before the blocks.
  TPtr<TCommand> mpRefill;
};

// The instance's pools: one for the Audio role (no lock), one per audio
// worker (none on machines with fewer than two logical processors), both
// grown by refills, and one shared by every other thread under a lock.
class TCommandPoolGlobals : public TSingleton<TCommandPoolGlobals> {
 public:
  TCommandPoolGlobals();

  TCommandPoolAllocator* AudioPool() const { return mpAudioPool.Get(); }
  TCommandPoolAllocator* SharedPool() const { return mpSharedPool.Get(); }
  int WorkerPoolCount() const { return static_cast<int>(mWorkerPools.size()); }
  TCommandPoolAllocator* WorkerPool(int index) const { return mWorkerPools[index].Get(); }

  // Allocates from the pool that serves the calling thread.
  void* Allocate(size_t size);
  // Prepares a worker's pool when a worker takes its index: pools of
  // workers that never run cost no memory.
  void PrepareWorkerPool(int index);

 private:
  TPtr<TCommandPoolAllocator> mpAudioPool;
  std::vector<TPtr<TCommandPoolAllocator>> mWorkerPools;
  TPtr<TCommandPoolAllocator> mpSharedPool;
  TCriticalSection mSharedPoolLock;
};

void CreateCommandPools();
void DestroyCommandPools();

// Drops one reference of an object in the role it is posted to: the
// reference the poster gave up.
class TDecRefCommand : public TCommand {
 public:
  explicit TDecRefCommand(TReferenceCountable* object) : mpObject(object) {}
  void Execute() override;

 private:
  TReferenceCountable* mpObject;
};

// Posts the wrapped command back to the role that made the delayer, once
// the role it was posted to has worked through its queue up to it.
class TCommandDelayer : public TCommand {
 public:
  explicit TCommandDelayer(TCommand* command);
  void Execute() override;

 private:
  TPtr<TCommand> mpCommand;
  TThreadRole mRole;
};

// Deletes an object through its destructor in the role it is posted to.
template <typename T>
class TDeleteCommand : public TCommand {
 public:
  explicit TDeleteCommand(T* object) : mpObject(object) {}
  void Execute() override {
    T* object = mpObject;
    mpObject = nullptr;
    delete object;
  }

 private:
  T* mpObject;
};

// Shows the one low-memory warning in the GUI role, through the presenter
// the message layer above installs (nothing is shown while it is unset).
class TMemoryLowMemoryWarningCommand : public TCommand {
 public:
  void Execute() override;
};

using TLowMemoryWarningPresenter = void (*)(const TString& text);
void SetLowMemoryWarningPresenter(TLowMemoryWarningPresenter presenter);

}  // namespace velmora
