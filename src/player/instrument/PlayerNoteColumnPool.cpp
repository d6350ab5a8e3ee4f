#include "player/instrument/PlayerNoteColumnPool.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <thread>

#include "foundation/memory/Memory.h"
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
  std::atomic<uint8_t> mInUse{0};
  std::atomic<TReadiness> mReadiness{TReadiness::kRaw};
  bool mBuilt = false;

  TPlayerNoteColumn* Columns() { return reinterpret_cast<TPlayerNoteColumn*>(this + 1); }
  bool IsFree() const { return mInUse.load(std::memory_order_acquire) == 0; }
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

// Asks the GUI role for blocks, or to ready one, and brings the answer
// back to the Audio role.
class TPlayerNoteColumnPool::TBlockAllocRequestCommand : public TCommand {
 public:
  // Without a block to ready, a refill.
  TBlockAllocRequestCommand(TPlayerNoteColumnPool* pool, TBlock* toReady)
      : mpPool(pool), mpToReady(toReady), mAskingThread(std::this_thread::get_id()) {}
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
    TThreadManager* threads = TThreadManager::Instance();
    if (!mDone && threads && threads->IsCurrentThread(kThreadRoleGui) &&
        std::this_thread::get_id() != mAskingThread) {
      mDone = true;
      if (!mpToReady) {
        for (int32_t i = 0; i < kRefillBlocks; ++i) {
          TBlock* block = AllocateBlock();
          block->mpNext = mpBlocks;
          mpBlocks = block;
        }
      } else if (mpToReady->Claim(TReadiness::kReadying, TReadiness::kBusy)) {
        Ready(mpToReady);
      }
      TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, this);
      return;
    }
    // Outside the GUI role (a sender ran the queue itself) nothing was
    // done; the flag clears so that the next take asks again.
    if (mpToReady) {
      mpPool->ReadyArrived(mpToReady, mDone);
      return;
    }
    TBlock* blocks = mpBlocks;
    mpBlocks = nullptr;
    mpPool->RefillArrived(blocks);
  }

 private:
  TPtr<TPlayerNoteColumnPool> mpPool;
  TBlock* mpBlocks = nullptr;
  TBlock* mpToReady;
  bool mDone = false;
  std::thread::id mAskingThread;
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
  const int32_t blocks =
      std::max(kLeastBlocks, kBlocksPerPhraseInstrument * InstrumentsWithPhrases(*song));
  for (int32_t i = 0; i < blocks; ++i) {
    AppendBlocks(AllocateBlock());
  }
  // The first takes use the last blocks.
  TBlock* block = mpLastBlock;
  for (int32_t i = 0; block && i < kReadyBlocks; ++i, block = block->mpPrevious) {
    Ready(block);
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
    first = next;
  }
}

TPlayerNoteColumnPool::TBlock* TPlayerNoteColumnPool::LastFree(TReadiness readiness) const {
  TBlock* block = mpLastBlock;
  while (block && !(block->IsFree() && block->Readiness() == readiness)) {
    block = block->mpPrevious;
  }
  return block;
}

TPlayerNoteColumn* TPlayerNoteColumnPool::TakeBlock() {
  // A ready block first, else one never readied, else one only asked of
  // the GUI role, taken back before it starts.
  TBlock* block = LastFree(TReadiness::kReady);
  block = block ? block : LastFree(TReadiness::kRaw);
  if (!block) {
    block = LastFree(TReadiness::kReadying);
    block = block && block->Claim(TReadiness::kReadying, TReadiness::kRaw) ? block : nullptr;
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
  }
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
  // The header stands right before the columns; the list itself belongs
  // to the Audio role and is not walked here.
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
  mBlocksInUse.fetch_sub(1, std::memory_order_acq_rel);
}

void TPlayerNoteColumnPool::RequestRefill() {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (mRefillRequested != 0 || !communicator) {
    return;
  }
  const TPtr<TCommand> request(new TBlockAllocRequestCommand(this, nullptr));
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
  RequestReady();
}

int32_t TPlayerNoteColumnPool::ReadyBlockCount() const {
  int32_t count = 0;
  for (const TBlock* block = mpLastBlock; block; block = block->mpPrevious) {
    count += block->IsFree() && block->Readiness() == TReadiness::kReady ? 1 : 0;
  }
  return count;
}

void TPlayerNoteColumnPool::RequestReady() {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  // One request at a time: the next goes out when this one is answered.
  if (mReadyRequested != 0 || !communicator || ReadyBlockCount() >= kReadyBlocks) {
    return;
  }
  // The one the next take would use after the ready ones; a block built
  // at a take has live columns the GUI role must not write.
  TBlock* block = mpLastBlock;
  while (block && (block->mBuilt || !block->IsFree() || block->Readiness() != TReadiness::kRaw)) {
    block = block->mpPrevious;
  }
  if (!block) {
    return;
  }
  const TPtr<TCommand> request(new TBlockAllocRequestCommand(this, block));
  if (!request) {
    return;
  }
  mReadyRequested = 1;
  block->mReadiness.store(TReadiness::kReadying, std::memory_order_release);
  communicator->PostCommand(kThreadRoleGui, request.Get());
}

void TPlayerNoteColumnPool::ReadyArrived(TBlock* block, bool answered) {
  // Still only asked: the GUI role never ran the request.
  block->Claim(TReadiness::kReadying, TReadiness::kRaw);
  mReadyRequested = 0;
  // A take claimed the block first. Unanswered, the next take asks again.
  if (answered) {
    RequestReady();
  }
}

void TPlayerNoteColumnPool::Ready(TBlock* block) {
  // A write to each page of the columns' room, never built yet, so no
  // one else reads it. The header is left alone: its links belong to the
  // Audio role.
  constexpr size_t kPageBytes = 4096;
  volatile unsigned char* room = reinterpret_cast<unsigned char*>(block->Columns());
  const size_t bytes = kColumnsPerBlock * sizeof(TPlayerNoteColumn);
  for (size_t offset = 0; offset < bytes; offset += kPageBytes) {
    room[offset] = 0;
  }
  room[bytes - 1] = 0;
  block->Build();
  block->mReadiness.store(TReadiness::kReady, std::memory_order_release);
}

}  // namespace velmora
