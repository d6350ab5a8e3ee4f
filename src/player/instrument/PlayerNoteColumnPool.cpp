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
// columns are built at the block's first take: a block never taken is
// memory the program never touched.
struct alignas(TPlayerNoteColumn) TPlayerNoteColumnPool::TBlock {
  TBlock* mpPrevious = nullptr;
  TBlock* mpNext = nullptr;
  std::atomic<uint8_t> mInUse{0};
  bool mBuilt = false;

  TPlayerNoteColumn* Columns() { return reinterpret_cast<TPlayerNoteColumn*>(this + 1); }
};

// Asks the GUI role for blocks and brings them back to the Audio role.
class TPlayerNoteColumnPool::TBlockAllocRequestCommand : public TCommand {
 public:
  explicit TBlockAllocRequestCommand(TPlayerNoteColumnPool* pool)
      : mpPool(pool), mAskingThread(std::this_thread::get_id()) {}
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
    // place (in that role): it allocates nothing either.
    TThreadManager* threads = TThreadManager::Instance();
    if (!mAllocated && threads && threads->IsCurrentThread(kThreadRoleGui) &&
        std::this_thread::get_id() != mAskingThread) {
      mAllocated = true;
      for (int32_t i = 0; i < kRefillBlocks; ++i) {
        TBlock* block = AllocateBlock();
        block->mpNext = mpBlocks;
        mpBlocks = block;
      }
      TThreadCommunicator::Instance()->PostCommand(kThreadRoleAudio, this);
      return;
    }
    // Outside the GUI role (a sender ran the queue itself) nothing was
    // allocated; the flag clears so that the next take asks again.
    TBlock* blocks = mpBlocks;
    mpBlocks = nullptr;
    mpPool->RefillArrived(blocks);
  }

 private:
  TPtr<TPlayerNoteColumnPool> mpPool;
  TBlock* mpBlocks = nullptr;
  bool mAllocated = false;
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

TPlayerNoteColumn* TPlayerNoteColumnPool::TakeBlock() {
  TBlock* block = mpLastBlock;
  while (block && block->mInUse.load(std::memory_order_acquire) != 0) {
    block = block->mpPrevious;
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
  if (!block->mBuilt) {
    // A column's construction allocates nothing and calls no system
    // function; it writes only the column's own state, not its voices'.
    for (int32_t i = 0; i < kColumnsPerBlock; ++i) {
      new (&block->Columns()[i]) TPlayerNoteColumn();
    }
    block->mBuilt = true;
  }
  block->mInUse.store(1, std::memory_order_release);
  const int32_t inUse = mBlocksInUse.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (mBlockCount - inUse < kRefillBlocks) {
    RequestRefill();
  }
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
  const TPtr<TCommand> request(new TBlockAllocRequestCommand(this));
  if (!request) {
    return;
  }
  mRefillRequested = 1;
  communicator->PostCommand(kThreadRoleGui, request.Get());
}

void TPlayerNoteColumnPool::RefillArrived(TBlock* first) {
  AppendBlocks(first);
  mRefillRequested = 0;
}

}  // namespace velmora
