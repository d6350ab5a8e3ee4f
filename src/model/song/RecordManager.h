#pragma once

#include <atomic>
#include <vector>

#include "document/nodes/DocumentNode.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/SampleFileAccess.h"

namespace velmora {

class TVelmoraSong;

// The song's side of sampling the audio input into an instrument: it
// writes each take the player captures into a temporary float WAV file and
// loads the finished take into the selected sample as one undo step. All
// of it runs in the GUI role; the Audio role reaches it through the take
// feed (RecordTakeFeed.h).
class TRecordManager : public TDocumentNode {
 public:
  // One captured block of a take, in the engine's range. Blocks are made
  // with their feed, so the Audio role only fills them.
  class TRecordAudioBuffer : public TReferenceCountable {
   public:
    TRecordAudioBuffer(int channels, int capacity);

    int ChannelCount() const { return static_cast<int>(mChannels.size()); }
    int Capacity() const { return mCapacity; }
    const float* Channel(int index) const { return mChannels[index].data(); }
    int FrameCount() const { return mFrameCount; }
    int BlockNumber() const { return mBlockNumber; }
    // Input frames lost between the previous block and this one.
    int64_t GapBefore() const { return mGapBefore; }

    // Copies up to Capacity frames of every channel, clipped to the
    // engine's range; one source serves every channel.
    void Fill(const float* const* sources, int sourceCount, int frames, int blockNumber,
              int64_t gapBefore = 0);
    // False when the file layer fails.
    bool WriteTo(TSampleFileWriter& file) const;

    // A block is claimed from filling until its receipt is done with it.
    bool Claim();
    void Unclaim() { mClaimed.store(false, std::memory_order_release); }

   private:
    std::vector<std::vector<float>> mChannels;
    int mCapacity;
    int mFrameCount = 0;
    int mBlockNumber = 0;
    int64_t mGapBefore = 0;
    std::atomic<bool> mClaimed{false};
  };

  TRecordManager();
  ~TRecordManager() override;

  // -1 for none.
  TObservableBaseType<int>& LinkedTrackIndex() { return mLinkedTrackIndex; }

  // ---- the recording options, which are the player preferences'
  TPlayerPrefs::TObservableQuantizationMode& SyncModeObservable();
  TObservableBaseType<bool>& NewInstrumentPerTakeObservable();
  TObservableBaseType<bool>& MonitorInputObservable();
  TObservableBaseType<bool>& RecordDryObservable();
  TPlayerPrefs::TObservableChannelMixMode& ChannelModeObservable();
  TObservableBaseType<int>& InputChannelObservable();
  TObservableBaseType<bool>& CompensateLatencyObservable();
  TObservableBaseType<int>& ExtraLatencyObservable();

  // ---- state the recording panel and the player follow
  bool IsDialogVisible() const { return mDialogVisible.Value(); }
  // Closing the panel (or showing it again) stops a running take first.
  void SetDialogVisible(bool visible);
  TObservableBaseType<bool>& DialogVisibleObservable() { return mDialogVisible; }
  TObservableBaseType<bool>& StartedObservable() { return mStarted; }
  TObservableBaseType<bool>& RecordingObservable() { return mRecording; }
  TObservableBaseType<bool>& AbortingObservable() { return mAborting; }
  TObservableBaseType<int>& RecordedFramesObservable() { return mRecordedFrames; }
  // Written by the player for the recording views: the lines a synced take
  // will last, and the lines until it starts or stops (-1 while stopped).
  TObservableBaseType<int>& TakeLengthLinesObservable() { return mTakeLengthLines; }
  TObservableBaseType<int>& LinesUntilSyncedStartObservable() { return mLinesUntilSyncedStart; }
  int LastBlockNumber() const { return mLastBlockNumber; }

  // The panel is shown, the driver runs with an input and at least one
  // input pair, and no start or stop is pending.
  bool CanToggleRecording() const;
  bool IsRecording() const { return mRecording.Value(); }

  // ---- a take
  // Opens a new take file; shows an error and leaves recording off when
  // it can't be made.
  void CreateTemporarySampleFile();
  void ResetState();
  void StopRecording() { FinishRecording(true); }
  // Ends the take, ignoring what the Audio role still sends; discarding
  // deletes the take file.
  void FinishRecording(bool discard);
  // The player's notice of the take's start (true) or end (false); the end
  // loads the take. Input the take lost on the way is silence in it, so
  // what was captured keeps its time, and the loss is reported.
  void LoadRecordedSample(bool started, int64_t lostFrames);
  // The player's receipt of a captured block, after the silence of the
  // input lost before it.
  void WriteRecordedBlock(const TRecordAudioBuffer& block);
  // The channels the open take was made with; the player's feed copies
  // those.
  TAudioTypes::TChannelMixMode TakeChannelMode() const { return mTakeChannelMode; }
  static int ChannelCountOf(TAudioTypes::TChannelMixMode mode) {
    return mode == TAudioTypes::kChannelLeftAndRight ? 2 : 1;
  }
  // Frames of input the last ended take lost because the GUI role fell
  // behind the player.
  int64_t LostFrames() const { return mLostFrames; }
  // The current or last take file, empty when it is gone.
  const TString& TakeFilePath() const { return mTakePath; }

  // ---- input levels, written by the player
  struct TInputLevels {
    float mLeft = 0.0f;
    float mRight = 0.0f;
    float mLeftPeak = -1.0f;
    float mRightPeak = -1.0f;
    bool mClipped = false;
  };
  // Inline: the player looks at them every block.
  TInputLevels InputLevels() const {
    TInputLevels levels;
    levels.mLeft = mLevels[0].load(std::memory_order_relaxed);
    levels.mRight = mLevels[1].load(std::memory_order_relaxed);
    levels.mLeftPeak = mLevels[2].load(std::memory_order_relaxed);
    levels.mRightPeak = mLevels[3].load(std::memory_order_relaxed);
    levels.mClipped = mClipped.load(std::memory_order_relaxed);
    return levels;
  }
  void SetInputLevels(const TInputLevels& levels);
  void ResetInputLevels() { SetInputLevels(TInputLevels()); }

  void OnAudioDeviceChanged(TObservable* sender, TNotificationKind kind);

 private:
  TVelmoraSong* Song() const;
  // Waits for what the GUI role sent the Audio role, then runs what came
  // back, so no block of an ended take arrives later.
  static void DrainAudioCommands();
  void CloseTakeFile();
  // Writes the frames of lost input as silence; false when the file layer
  // fails.
  bool WriteSilence(int64_t frames);
  // Hands the take file to the song, which deletes it, and forgets it.
  void DiscardTakeFile();
  // Asks whether to keep a copy of the take; moves or copies it to the
  // chosen path.
  void OfferBackup(const TString& text, bool move) const;
  // The sample the take goes into, named as the first take names it; -1
  // when the instrument has none.
  int PrepareTargetSample(TVelmoraSong& song);
  // Queues the closed take's load into the target sample as one undo step;
  // false (with the error shown) when it can't be loaded.
  bool LoadTakeIntoSong(TVelmoraSong& song);

  TObservableBaseType<int> mLinkedTrackIndex;
  TObservableBaseType<bool> mDialogVisible{false};
  TObservableBaseType<bool> mStarted{false};
  TObservableBaseType<bool> mRecording{false};
  TObservableBaseType<bool> mAborting{false};
  TObservableBaseType<int> mRecordedFrames{0};
  TObservableBaseType<int> mLinesUntilSyncedStart{0};
  TObservableBaseType<int> mTakeLengthLines{64};
  int mRememberedInputChannel = -1;
  int mLastBlockNumber = -1;
  int64_t mLostFrames = 0;
  // Silence written so far in place of lost input.
  int64_t mSilencedFrames = 0;
  std::atomic<float> mLevels[4];
  std::atomic<bool> mClipped{false};
  TPtr<TSampleFileWriter> mpTakeFile;
  TString mTakePath;
  TAudioTypes::TChannelMixMode mTakeChannelMode = TAudioTypes::kChannelLeft;
};

}  // namespace velmora
