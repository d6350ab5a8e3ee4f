#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "model/song/RecordManager.h"

namespace velmora {

// What the player's recorder sends the record manager from the Audio role.
// The player makes a feed in the GUI role for each take the manager opens,
// with its blocks, so capturing only copies frames into a free block and
// posts commands from the pools: nothing allocates, locks or waits. The
// feed holds the manager; the manager does not hold the feed.
class TRecordTakeFeed : public TReferenceCountable {
 public:
  static constexpr int kDefaultBlockCount = 64;
  static constexpr int kDefaultBlockFrames = 4096;

  // Copies the channels of the manager's open take.
  explicit TRecordTakeFeed(TRecordManager& manager, int blockCount = kDefaultBlockCount,
                           int blockFrames = kDefaultBlockFrames);
  ~TRecordTakeFeed() override;

  int ChannelCount() const { return TRecordManager::ChannelCountOf(mChannelMode); }

  // The start (true) or the end (false) of the take; false when no command
  // could be made. The start counts dropped frames from 0 again, the end
  // hands their count on. A notice that found no command stays pending;
  // a pending start goes before the end.
  bool PostStarted(bool started);
  // Posts the pending notices again, in order; true once none is pending.
  bool RetryPendingNotices();
  // An aborted take tells nothing more.
  void DropPendingNotices() { mStartPending = mEndPending = false; }
  // One block of the input pair, split into the feed's blocks; false when
  // frames were dropped because every block was still in use.
  bool PostFrames(const float* left, const float* right, int frames);
  int64_t DroppedFrames() const { return mDroppedFrames.load(std::memory_order_relaxed); }

 private:
  TRecordManager::TRecordAudioBuffer* ClaimBlock();
  bool PostNotice(bool started);

  TPtr<TRecordManager> mpManager;
  std::vector<TPtr<TRecordManager::TRecordAudioBuffer>> mBlocks;
  TAudioTypes::TChannelMixMode mChannelMode;
  int mNextBlock = 0;
  int mNextBlockNumber = 0;
  // Input dropped since the last block posted; the Audio role's own.
  int64_t mPendingGap = 0;
  bool mStartPending = false;
  bool mEndPending = false;
  std::atomic<int64_t> mDroppedFrames{0};
};

}  // namespace velmora
