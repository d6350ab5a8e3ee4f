#pragma once

#include <cstdint>

#include "dsp/library/filters/VAFilters.h"
#include "player/instrument/PlayerSampleModulationProcessor.h"

namespace velmora {

class TPlayerSampleChannel;

// Voices whose whole block runs through filter bank 3's two-pole model on
// settled ramps wait here rendered but unfiltered, so that their filters'
// recursions run side by side; each then goes into its outputs as it would
// have at once. Whoever adds into the same outputs runs the waiting voices
// first, or queues its finished block behind them, so that every output
// sums its voices in their order.
class TPlayerVoiceFilterLanes {
 public:
  // A stereo voice takes two channels, a mono voice one.
  static constexpr int32_t kChannels = TVA2PoleFilter::kSideBySideChannels;
  static constexpr int32_t kFrames = 512;
  // Finished blocks that may queue behind the waiting voices at once.
  static constexpr int32_t kFinishedBlocks = kChannels;

  // Where the voices can run side by side at all.
  static bool Available();

  bool IsEmpty() const { return mCount == 0; }
  // Where a voice whose cutoff moves writes its sweep (the filter's
  // StepSweep) before it adds its block.
  TVA2PoleSweep& PendingSweep() { return mPendingSweep; }
  // A voice's rendered block (copied; a mono voice's left alone), its
  // outputs and the start of its last piece; runs the voices when they
  // fill the lanes. A swept voice's sweep comes from PendingSweep. False
  // (nothing taken) for blocks longer than the lanes.
  bool Add(TPlayerSampleChannel* channel,
           const TPlayerSampleModulationProcessor::TSettledFilter& settled, const float* left,
           const float* right, int32_t frames, int32_t lastPiece, float* outLeft, float* outRight,
           int32_t frameOffset);
  // A voice's block that needs no lane (filtered at once, or not at all),
  // copied, to be added behind the voices that wait: they need not run
  // before they fill the lanes. False (nothing taken) when no voice waits,
  // the queue is full or the block is longer than the lanes: the caller
  // then runs the lanes and adds its block itself.
  bool AddFinished(TPlayerSampleChannel* channel, const float* left, const float* right,
                   int32_t frames, float* outLeft, float* outRight, int32_t frameOffset);
  // Filters the waiting voices and adds them and the finished blocks into
  // their outputs in order. Their deliveries may run the lanes again, but
  // never add to them.
  void Run();

 private:
  struct TVoice {
    TPlayerSampleChannel* mpChannel;
    TPlayerSampleModulationProcessor::TSettledFilter mSettled;
    int32_t mFrames;
    int32_t mLastPiece;
    float* mpOutLeft;
    float* mpOutRight;
    int32_t mFrameOffset;
    float* mpLeft;
    // Null for a mono voice.
    float* mpRight;
    // Null unless swept.
    const TVA2PoleSweep* mpSweep;
    // Added as it is, without a lane.
    bool mFinished;
  };

  // The next voice, all but its settled filter.
  TVoice& Hold(TPlayerSampleChannel* channel, int32_t frames, int32_t lastPiece, float* outLeft,
               float* outRight, int32_t frameOffset, float* left, float* right,
               const TVA2PoleSweep* sweep, bool finished);

  TVoice mVoices[kChannels + kFinishedBlocks] = {};
  int32_t mCount = 0;
  int32_t mChannelsHeld = 0;
  int32_t mFinishedHeld = 0;
  alignas(64) float mSamples[kChannels][kFrames];
  alignas(64) float mFinishedSamples[kFinishedBlocks][2][kFrames];
  TVA2PoleSweep mSweeps[kChannels];
  TVA2PoleSweep mPendingSweep;
};

}  // namespace velmora
