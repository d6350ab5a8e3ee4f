#pragma once

#include <atomic>
#include <cstdint>

#include "player/instrument/PlayerNoteColumn.h"

namespace velmora {

class TPlayerSong;

// The player song's preallocated voice columns, twelve to a block, so that
// a note-column player binds its phrase sub-columns without touching the
// heap on the audio thread. Blocks are allocated in the GUI role: at
// construction, and by a refill the pool asks for before it runs dry. The
// GUI role also readies the next block to be taken (touches its pages and
// builds its columns), so that neither the take nor the voices' first notes
// fault a page in on the audio thread; blocks never taken stay untouched.
// Only phrases take blocks: a song without them readies none until its
// first phrase is built.
// Only an empty pool allocates on the spot, and says so in the log. Blocks
// are taken in the Audio role; a block may come back from any thread (its
// player dies where its last reference drops).
class TPlayerNoteColumnPool : public TAudioObject {
 public:
  static constexpr int32_t kColumnsPerBlock = 12;
  // Blocks per instrument with phrases at construction, and the least.
  static constexpr int32_t kBlocksPerPhraseInstrument = 8;
  static constexpr int32_t kLeastBlocks = 12;
  // Fewer free blocks than this ask for a refill of as many.
  static constexpr int32_t kRefillBlocks = 12;
  // Free blocks kept ready for a take (each ~1.8 MB resident) while no
  // take found none; each take that did keeps one more, up to the most.
  static constexpr int32_t kReadyBlocks = 1;
  static constexpr int32_t kMostReadyBlocks = 4;

  // Installs the maker of the player songs' pools (the start-up of the
  // player, and tests).
  static void Register();
  // The pool of a song, null when it has none.
  static TPlayerNoteColumnPool* Of(const TPlayerSong* song);

  explicit TPlayerNoteColumnPool(TPlayerSong* song);
  ~TPlayerNoteColumnPool() override;
  bool DeleteInGuiThread() const override { return true; }

  // Readies the first blocks to be taken, as a song with phrases does at
  // construction; once, and only before the first take: call it where a
  // phrase is built, before the Audio role can see it. In the Audio role
  // it leaves the first take to fault its pages, as that role's own.
  void EnsureReady();

  // The first of twelve voice columns, free and with nothing scheduled;
  // null when the pool is empty and the heap refuses a block. Audio role.
  TPlayerNoteColumn* TakeBlock();
  // Renews the block's columns, as newly built, and frees it; any thread.
  void ReturnBlock(TPlayerNoteColumn* first);

  int32_t BlockCount() const { return mBlockCount; }
  int32_t BlocksInUse() const { return mBlocksInUse.load(std::memory_order_acquire); }
  bool IsRefillRequested() const { return mRefillRequested != 0; }
  // Free blocks the GUI role readied, as the last take or answer left them.
  int32_t ReadyBlockCount() const { return mReadyCount; }
  // How many the pool keeps ready.
  int32_t ReadyTarget() const { return mReadyTarget; }

 private:
  // How far the GUI role got with a block's pages and columns. kReadying:
  // asked of the GUI role, which claims it (kBusy) to ready it; the Audio
  // role may claim it back while it is only asked.
  enum class TReadiness : uint8_t { kRaw, kReadying, kBusy, kReady };
  struct TBlock;
  class TBlockAllocRequestCommand;

  static TBlock* AllocateBlock();
  static void FreeBlock(TBlock* block);
  // Appends a chain of blocks linked by their next pointers, free.
  void AppendBlocks(TBlock* first);
  // Files a free block with the ready or the other free ones.
  void AddFree(TBlock* block);
  // Files the blocks given back since the last call.
  void CollectReturned();
  // A block asked of the GUI role that it has not started on, or null.
  TBlock* ClaimAsked();
  void RequestRefill();
  void RefillArrived(TBlock* first);
  // Asks the GUI role to ready free blocks when fewer than the target are;
  // the caller has collected the blocks given back.
  void RequestReady();
  void ReadyArrived(TBlock* const* blocks, int32_t count, bool answered);
  // Touches every page of the block's columns and builds them; GUI role.
  static void Ready(TBlock* block);
  // Readies free blocks up to the target; before any take.
  void ReadyFirstBlocks();

  // Every block, for the destructor.
  TBlock* mpFirstBlock = nullptr;
  TBlock* mpLastBlock = nullptr;
  int32_t mBlockCount = 0;
  // The free blocks, ready or not, as stacks linked through the blocks,
  // and those given back from any thread and not yet filed. A take does
  // constant work: no list is walked.
  TBlock* mpReady = nullptr;
  TBlock* mpUnready = nullptr;
  std::atomic<TBlock*> mpReturned{nullptr};
  int32_t mReadyCount = 0;
  int32_t mReadyTarget = kReadyBlocks;
  // The blocks the GUI role was asked to ready, by one request or more; a
  // take that claims one back clears its entry.
  TBlock* mpAsked[kMostReadyBlocks] = {};
  int32_t mAskedCount = 0;
  std::atomic<int32_t> mBlocksInUse{0};
  uint8_t mRefillRequested = 0;
  // The first blocks were readied, or left to the takes.
  std::atomic<bool> mFirstReadied{false};
  TPlayerSong* mpSong;
};

}  // namespace velmora
