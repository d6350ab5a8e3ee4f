#include "model/song/RecordTakeFeed.h"

#include <algorithm>

#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"

namespace velmora {

namespace {

// Runs the take's start or end notice in the GUI role; the end tells the
// frames the take lost.
class TRecordStartedCommand : public TCommand {
 public:
  TRecordStartedCommand(TRecordManager* manager, bool started, int64_t lostFrames)
      : mpManager(manager), mStarted(started), mLostFrames(lostFrames) {}
  void Execute() override { mpManager->LoadRecordedSample(mStarted, mLostFrames); }

 private:
  TPtr<TRecordManager> mpManager;
  bool mStarted;
  int64_t mLostFrames;
};

// Hands a captured block to the GUI role; the block is free again once the
// command is gone, whether it ran or was dropped.
class TRecordBlockCommand : public TCommand {
 public:
  TRecordBlockCommand(TRecordManager* manager, TRecordManager::TRecordAudioBuffer* block)
      : mpManager(manager), mpBlock(block) {}
  ~TRecordBlockCommand() override { mpBlock->Unclaim(); }
  void Execute() override { mpManager->WriteRecordedBlock(*mpBlock); }

 private:
  TPtr<TRecordManager> mpManager;
  TPtr<TRecordManager::TRecordAudioBuffer> mpBlock;
};

// False for a null command: the pool had no room for it.
bool PostToGui(TCommand* command) {
  if (!command) {
    return false;
  }
  const TPtr<TCommand> held(command);
  TThreadCommunicator* pCommunicator = TThreadCommunicator::Instance();
  if (!pCommunicator) {
    return false;
  }
  pCommunicator->PostCommand(kThreadRoleGui, command);
  return true;
}

}  // namespace

TRecordTakeFeed::TRecordTakeFeed(TRecordManager& manager, int blockCount, int blockFrames)
    : mpManager(&manager), mChannelMode(manager.TakeChannelMode()) {
  mBlocks.reserve(static_cast<size_t>(blockCount));
  for (int i = 0; i < blockCount; ++i) {
    mBlocks.emplace_back(new TRecordManager::TRecordAudioBuffer(ChannelCount(), blockFrames));
  }
}

TRecordTakeFeed::~TRecordTakeFeed() = default;

bool TRecordTakeFeed::PostStarted(bool started) {
  if (started) {
    mNextBlockNumber = 0;
    mPendingGap = 0;
    mDroppedFrames.store(0, std::memory_order_relaxed);
    mStartPending = true;
  } else {
    // Without its end the manager would wait for the take forever.
    mEndPending = true;
  }
  return RetryPendingNotices();
}

bool TRecordTakeFeed::RetryPendingNotices() {
  // Without its start the manager takes the take for not begun and lets
  // no one stop it.
  if (mStartPending) {
    mStartPending = !PostNotice(true);
  }
  if (mEndPending && !mStartPending) {
    mEndPending = !PostNotice(false);
  }
  return !mStartPending && !mEndPending;
}

bool TRecordTakeFeed::PostNotice(bool started) {
  return PostToGui(new TRecordStartedCommand(mpManager.Get(), started, started ? 0 : DroppedFrames()));
}

TRecordManager::TRecordAudioBuffer* TRecordTakeFeed::ClaimBlock() {
  const int count = static_cast<int>(mBlocks.size());
  for (int i = 0; i < count; ++i) {
    TRecordManager::TRecordAudioBuffer* pBlock =
        mBlocks[static_cast<size_t>((mNextBlock + i) % count)].Get();
    if (pBlock->Claim()) {
      mNextBlock = (mNextBlock + i + 1) % count;
      return pBlock;
    }
  }
  return nullptr;
}

bool TRecordTakeFeed::PostFrames(const float* left, const float* right, int frames) {
  bool complete = true;
  for (int done = 0; done < frames;) {
    TRecordManager::TRecordAudioBuffer* pBlock = ClaimBlock();
    if (!pBlock) {
      mDroppedFrames.fetch_add(frames - done, std::memory_order_relaxed);
      mPendingGap += frames - done;
      return false;
    }
    const int count = std::min(frames - done, pBlock->Capacity());
    const float* pRight = right ? right : left;
    const float* const sources[2] = {
        (mChannelMode == TAudioTypes::kChannelRight ? pRight : left) + done, pRight + done};
    // The block carries the gap before it, so the take keeps its time.
    pBlock->Fill(sources, ChannelCount(), count, mNextBlockNumber, mPendingGap);
    if (PostToGui(new TRecordBlockCommand(mpManager.Get(), pBlock))) {
      ++mNextBlockNumber;
      mPendingGap = 0;
    } else {
      pBlock->Unclaim();
      mDroppedFrames.fetch_add(count, std::memory_order_relaxed);
      mPendingGap += count;
      complete = false;
    }
    done += count;
  }
  return complete;
}

}  // namespace velmora
