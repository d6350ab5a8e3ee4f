#pragma once

#include <atomic>
#include <cstdint>

#include "player/instrument/PlayerNoteColumn.h"

namespace velmora {

class TPlayerSong;

// The player song's preallocated voice columns, twelve to a block, so that
// a note-column player binds its phrase sub-columns without touching the
// heap on the audio thread. Blocks are allocated in the GUI role: at
// construction, and by a refill the pool asks for before it runs dry; their
// columns are built in them at their first take. Only an empty pool allocates on the spot, and says
// so in the log. Blocks are taken in the Audio role; a block may come back from any thread (its
// player dies where its last reference drops).
class TPlayerNoteColumnPool : public TAudioObject {
 public:
  static constexpr int32_t kColumnsPerBlock = 12;
  // Blocks per instrument with phrases at construction, and the least.
  static constexpr int32_t kBlocksPerPhraseInstrument = 8;
  static constexpr int32_t kLeastBlocks = 12;
  // Fewer free blocks than this ask for a refill of as many.
  static constexpr int32_t kRefillBlocks = 12;

  // Installs the maker of the player songs' pools (the start-up of the
  // player, and tests).
  static void Register();
  // The pool of a song, null when it has none.
  static TPlayerNoteColumnPool* Of(const TPlayerSong* song);

  explicit TPlayerNoteColumnPool(TPlayerSong* song);
  ~TPlayerNoteColumnPool() override;
  bool DeleteInGuiThread() const override { return true; }

  // The first of twelve voice columns, free and with nothing scheduled;
  // null when the pool is empty and the heap refuses a block. Audio role.
  TPlayerNoteColumn* TakeBlock();
  // Renews the block's columns, as newly built, and frees it; any thread.
  void ReturnBlock(TPlayerNoteColumn* first);

  int32_t BlockCount() const { return mBlockCount; }
  int32_t BlocksInUse() const { return mBlocksInUse.load(std::memory_order_acquire); }
  bool IsRefillRequested() const { return mRefillRequested != 0; }

 private:
  struct TBlock;
  class TBlockAllocRequestCommand;

  static TBlock* AllocateBlock();
  static void FreeBlock(TBlock* block);
  // Appends a chain of blocks linked by their next pointers.
  void AppendBlocks(TBlock* first);
  void RequestRefill();
  void RefillArrived(TBlock* first);

  TBlock* mpFirstBlock = nullptr;
  TBlock* mpLastBlock = nullptr;
  int32_t mBlockCount = 0;
  std::atomic<int32_t> mBlocksInUse{0};
  uint8_t mRefillRequested = 0;
  TPlayerSong* mpSong;
};

}  // namespace velmora
