#include "player/instrument/PlayerNoteColumnPool.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <thread>

#include "foundation/memory/Memory.h"
#include "foundation/memory/TouchPages.h"
#include "foundation/system/Log.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "player/engine/PlayerSong.h"
#include "player/instrument/PlayerInstrument.h"

namespace velmora {

// The header of a block, followed by room for its twelve columns. The
// in-use flag lives here, and the header is padded to the columns'
// alignment, so that the columns sit where their type needs them. The
// columns are built when the GUI role readies the block (or, failing that,
// at its first take): a block never readied is memory the program never
// touched.
struct alignas(TPlayerNoteColumn) TPlayerNoteColumnPool::TBlock {
  TBlock* mpPrevious = nullptr;
  TBlock* mpNext = nullptr;
  // In the pool's stacks of free blocks, or of blocks given back.
  TBlock* mpNextFree = nullptr;
  std::atomic<uint8_t> mInUse{0};
  std::atomic<TReadiness> mReadiness{TReadiness::kRaw};
  bool mBuilt = false;

  TPlayerNoteColumn* Columns() { return reinterpret_cast<TPlayerNoteColumn*>(this + 1); }
  TReadiness Readiness() const { return mReadiness.load(std::memory_order_acquire); }
  bool Claim(TReadiness from, TReadiness to) {
    return mReadiness.compare_exchange_strong(from, to, std::memory_order_acq_rel);
  }
  // A column's construction allocates nothing and calls no system
  // function; it writes only the column's own state, not its voices'.
  void Build() {
    for (int32_t i = 0; !mBuilt && i < kColumnsPerBlock; ++i) {
      new (&Columns()[i]) TPlayerNoteColumn();
    }
    mBuilt = true;
  }
};

// Asks the GUI role for blocks, or to ready some, and brings the answer
// back to the Audio role.
class TPlayerNoteColumnPool::TBlockAllocRequestCommand : public TCommand {
 public:
  // Without blocks to ready, a refill.
  TBlockAllocRequestCommand(TPlayerNoteColumnPool* pool, TBlock* const* toReady, int32_t count)
      : mpPool(pool), mReadyCount(count) {
    std::copy(toReady, toReady + count, mpToReady);
  }
  ~TBlockAllocRequestCommand() override {
    // Blocks that never reached the pool.
    while (mpBlocks) {
      TBlock* next = mpBlocks->mpNext;
      FreeBlock(mpBlocks);
      mpBlocks = next;
    }
  }

  void Execute() override {
    // The audio thread that asked may run the GUI role's queue in its
    // place (in that role): it allocates and touches nothing either.
    if (!mDone && mGuiRole.Holds()) {
      mDone = true;
      if (mReadyCount == 0) {
        for (int32_t i = 0; i < kRefillBlocks; ++i) {
          TBlock* block = AllocateBlock();
          block->mpNext = mpBlocks;
          mpBlocks = block;
        }
      }
      for (int32_t i = 0; i < mReadyCount; ++i) {
        if (mpToReady[i]->Claim(TReadiness::kReadying, TReadiness::kBusy)) {
          Ready(mpToReady[i]);
        }
      }
      TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, this);
      return;
    }
    // Outside the GUI role (a sender ran the queue itself) nothing was
    // done; the flag clears so that the next take asks again.
    if (mReadyCount > 0) {
      mpPool->ReadyArrived(mpToReady, mReadyCount, mDone);
      return;
    }
    TBlock* blocks = mpBlocks;
    mpBlocks = nullptr;
    mpPool->RefillArrived(blocks);
  }

 private:
  TPtr<TPlayerNoteColumnPool> mpPool;
  TBlock* mpBlocks = nullptr;
  TBlock* mpToReady[kMostReadyBlocks] = {};
  int32_t mReadyCount;
  bool mDone = false;
  TGuiRoleApartFromAsker mGuiRole;
};

namespace {

TAudioObject* MakeNoteColumnPool(TPlayerSong* song) { return new TPlayerNoteColumnPool(song); }

int32_t InstrumentsWithPhrases(const TPlayerSong& song) {
  int32_t count = 0;
  for (int32_t i = 0; i < song.InstrumentCount(); ++i) {
    const auto* instrument = dynamic_cast<const TPlayerInstrument*>(song.Instrument(i));
    count += instrument && instrument->HasPhrases() ? 1 : 0;
  }
  return count;
}

}  // namespace

void TPlayerNoteColumnPool::Register() { TPlayerSong::SetNoteColumnPoolMaker(&MakeNoteColumnPool); }

TPlayerNoteColumnPool* TPlayerNoteColumnPool::Of(const TPlayerSong* song) {
  return song ? dynamic_cast<TPlayerNoteColumnPool*>(song->NoteColumnPool()) : nullptr;
}

TPlayerNoteColumnPool::TPlayerNoteColumnPool(TPlayerSong* song) : mpSong(song) {
  const int32_t withPhrases = InstrumentsWithPhrases(*song);
  const int32_t blocks = std::max(kLeastBlocks, kBlocksPerPhraseInstrument * withPhrases);
  for (int32_t i = 0; i < blocks; ++i) {
    AppendBlocks(AllocateBlock());
  }
  // Without phrases the blocks stay untouched until the first one is built.
  if (withPhrases > 0) {
    mFirstReadied.store(true, std::memory_order_relaxed);
    ReadyFirstBlocks();
  }
}

void TPlayerNoteColumnPool::EnsureReady() {
  // No take can come before the first phrase, so the free stacks are still
  // this role's to change.
  if (mFirstReadied.exchange(true, std::memory_order_acq_rel) || InThreadRole(kThreadRoleAudio)) {
    return;
  }
  ReadyFirstBlocks();
}

void TPlayerNoteColumnPool::ReadyFirstBlocks() {
  // The first takes use the last blocks.
  while (mpUnready && mReadyCount < mReadyTarget) {
    TBlock* block = mpUnready;
    mpUnready = block->mpNextFree;
    Ready(block);
    AddFree(block);
  }
}

TPlayerNoteColumnPool::~TPlayerNoteColumnPool() {
  DetachAll();
  while (mpFirstBlock) {
    TBlock* next = mpFirstBlock->mpNext;
    FreeBlock(mpFirstBlock);
    mpFirstBlock = next;
  }
}

TPlayerNoteColumnPool::TBlock* TPlayerNoteColumnPool::AllocateBlock() {
  static_assert(sizeof(TBlock) % alignof(TPlayerNoteColumn) == 0,
                "the columns follow the block header at their own alignment");
  const size_t alignment = std::max(alignof(TBlock), alignof(std::max_align_t));
  void* memory = MemAllocAligned(sizeof(TBlock) + kColumnsPerBlock * sizeof(TPlayerNoteColumn),
                                 alignment, "#NoteColumnPoolBlock");
  if (!memory) {
    throw std::bad_alloc();
  }
  return new (memory) TBlock();
}

void TPlayerNoteColumnPool::FreeBlock(TBlock* block) {
  for (int32_t i = 0; block->mBuilt && i < kColumnsPerBlock; ++i) {
    block->Columns()[i].~TPlayerNoteColumn();
  }
  block->~TBlock();
  MemFreeAligned(block);
}

void TPlayerNoteColumnPool::AppendBlocks(TBlock* first) {
  while (first) {
    TBlock* next = first->mpNext;
    first->mpNext = nullptr;
    first->mpPrevious = mpLastBlock;
    (mpLastBlock ? mpLastBlock->mpNext : mpFirstBlock) = first;
    mpLastBlock = first;
    ++mBlockCount;
    AddFree(first);
    first = next;
  }
}

void TPlayerNoteColumnPool::AddFree(TBlock* block) {
  const bool ready = block->Readiness() == TReadiness::kReady;
  TBlock*& stack = ready ? mpReady : mpUnready;
  block->mpNextFree = stack;
  stack = block;
  mReadyCount += ready ? 1 : 0;
}

void TPlayerNoteColumnPool::CollectReturned() {
  // Only this role takes from the stack, and all of it at once: a block
  // pushed meanwhile waits for the next call.
  TBlock* block = mpReturned.exchange(nullptr, std::memory_order_acq_rel);
  while (block) {
    TBlock* next = block->mpNextFree;
    AddFree(block);
    block = next;
  }
}

TPlayerNoteColumnPool::TBlock* TPlayerNoteColumnPool::ClaimAsked() {
  for (TBlock*& asked : mpAsked) {
    if (asked && asked->Claim(TReadiness::kReadying, TReadiness::kRaw)) {
      TBlock* block = asked;
      asked = nullptr;
      --mAskedCount;
      return block;
    }
  }
  return nullptr;
}

TPlayerNoteColumn* TPlayerNoteColumnPool::TakeBlock() {
  // A ready block first, else one never readied, else one only asked of
  // the GUI role, taken back before it starts.
  CollectReturned();
  TBlock* block = mpReady;
  if (block) {
    mpReady = block->mpNextFree;
    --mReadyCount;
  } else {
    // This take faults pages in: more takes come between two answers of
    // the GUI role than it keeps ready for.
    mReadyTarget = std::min(kMostReadyBlocks, mReadyTarget + 1);
    block = mpUnready;
    if (block) {
      mpUnready = block->mpNextFree;
    } else {
      block = ClaimAsked();
    }
  }
  if (!block) {
    TLog::Log("Player", "Running out of preallocated columns. Doing a forced emergency alloc...");
    // Nothing may escape onto the audio thread: without memory the phrase
    // gets no columns, and the refill is asked for again.
    try {
      block = AllocateBlock();
    } catch (...) {
      RequestRefill();
      return nullptr;
    }
    AppendBlocks(block);
    mpUnready = block->mpNextFree;
  }
  block->mpNextFree = nullptr;
  block->Build();
  block->mInUse.store(1, std::memory_order_release);
  const int32_t inUse = mBlocksInUse.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (mBlockCount - inUse < kRefillBlocks) {
    RequestRefill();
  }
  RequestReady();
  return block->Columns();
}

void TPlayerNoteColumnPool::ReturnBlock(TPlayerNoteColumn* first) {
  // The header stands right before the columns; the free stacks belong
  // to the Audio role, which files the block at its next take.
  TBlock* block = first ? reinterpret_cast<TBlock*>(first) - 1 : nullptr;
  if (!block || block->mInUse.load(std::memory_order_acquire) == 0) {
    return;
  }
  // As good as destroyed and built again: the next player gets fresh
  // columns. (A column's destruction would take its observer's lock.)
  for (int32_t i = 0; i < kColumnsPerBlock; ++i) {
    block->Columns()[i].Renew();
  }
  block->mInUse.store(0, std::memory_order_release);
  TBlock* head = mpReturned.load(std::memory_order_relaxed);
  do {
    block->mpNextFree = head;
  } while (!mpReturned.compare_exchange_weak(head, block, std::memory_order_release,
                                             std::memory_order_relaxed));
  mBlocksInUse.fetch_sub(1, std::memory_order_acq_rel);
}

void TPlayerNoteColumnPool::RequestRefill() {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (mRefillRequested != 0 || !communicator) {
    return;
  }
  const TPtr<TCommand> request(new TBlockAllocRequestCommand(this, nullptr, 0));
  if (!request) {
    return;
  }
  mRefillRequested = 1;
  communicator->PostCommand(kThreadRoleGui, request.Get());
}

void TPlayerNoteColumnPool::RefillArrived(TBlock* first) {
  AppendBlocks(first);
  mRefillRequested = 0;
  // The refill may bring the blocks a waiting readying needs.
  CollectReturned();
  RequestReady();
}

void TPlayerNoteColumnPool::RequestReady() {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (!communicator) {
    return;
  }
  // The next the takes would use after the ready ones and those already
  // asked for: a take that found none ready asks at once for one more, so
  // that one answer of the GUI role readies them all. A block built at a
  // take and given back is readied too: its voices' pages may never have
  // been touched.
  TBlock* toReady[kMostReadyBlocks];
  int32_t count = 0;
  while (mpUnready && mReadyCount + mAskedCount + count < mReadyTarget) {
    toReady[count++] = mpUnready;
    mpUnready = mpUnready->mpNextFree;
  }
  if (count == 0) {
    return;
  }
  const TPtr<TCommand> request(new TBlockAllocRequestCommand(this, toReady, count));
  if (!request) {
    // No command: the blocks stay as they were.
    while (count > 0) AddFree(toReady[--count]);
    return;
  }
  for (int32_t i = 0, slot = 0; i < count; ++i) {
    while (mpAsked[slot]) ++slot;
    mpAsked[slot] = toReady[i];
    toReady[i]->mReadiness.store(TReadiness::kReadying, std::memory_order_release);
  }
  mAskedCount += count;
  communicator->PostCommand(kThreadRoleGui, request.Get());
}

void TPlayerNoteColumnPool::ReadyArrived(TBlock* const* blocks, int32_t count, bool answered) {
  // The request's blocks no take claimed: readied, or still only asked
  // when the GUI role never ran the request. A block taken, given back
  // and asked again by a later request that the GUI role is working on
  // waits for that one's answer.
  for (int32_t i = 0; i < count; ++i) {
    for (TBlock*& asked : mpAsked) {
      if (asked == blocks[i] && (asked->Claim(TReadiness::kReadying, TReadiness::kRaw) ||
                                 asked->Readiness() == TReadiness::kReady)) {
        AddFree(asked);
        asked = nullptr;
        --mAskedCount;
      }
    }
  }
  // Unanswered, the next take asks again.
  if (answered) {
    CollectReturned();
    RequestReady();
  }
}

void TPlayerNoteColumnPool::Ready(TBlock* block) {
  // Every page of the columns' room, written back with its own bytes: a
  // block given back holds renewed columns. No one else reads it while
  // the GUI role has it. The header is left alone: its links belong to
  // the Audio role.
  TouchPages(block->Columns(), kColumnsPerBlock * sizeof(TPlayerNoteColumn));
  block->Build();
  block->mReadiness.store(TReadiness::kReady, std::memory_order_release);
}

}  // namespace velmora
