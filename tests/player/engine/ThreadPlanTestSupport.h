#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "player/engine/PlayerEngineWorkers.h"

namespace velmora {

namespace ThreadPlanTest {

// Track kinds as the song numbers them.
constexpr int32_t kSeq = 0;
constexpr int32_t kMaster = 1;
constexpr int32_t kSend = 2;
constexpr int32_t kGroup = 3;

// A small song of tracks for the workers: each sequencer track plays its
// own sine, sends a share of it to its send targets and goes to its group
// or the master; group and send tracks sum what reached them from every
// thread. A track rendered before its inputs, or by two threads at once,
// changes the sum.
class TFakePlanSong : public TPlayerEngineThreadOwner {
 public:
  // The audio thread and up to 64 workers.
  static constexpr int32_t kSlots = 65;

  explicit TFakePlanSong(TPlayerEngineThreadPlanTracks tracks);

  int32_t TrackCount() override { return static_cast<int32_t>(mTracks.size()); }
  int32_t MasterTrackIndex() override;
  bool RenderTrack(int32_t track, float* workALeft, float* workARight, float* workBLeft,
                   float* workBRight, float* sumLeft, float* sumRight, int32_t frames,
                   bool onWorker, bool& workACleared) override;
  void DescribeTracks(TPlayerEngineThreadPlanTracks& tracks, bool measureOnly) override;

  TPlayerEngineThreadPlanTracks mTracks;
  // Per track: the worker that rendered it last (-1 the audio thread), and
  // the renders.
  std::vector<int32_t> mRenderedBy;
  std::vector<int32_t> mRenders;
  // Tracks that throw when rendered on a worker.
  std::atomic<int32_t> mThrowingTrack{-1};
  // Renders on a thread that was not what the call said it was.
  std::atomic<int32_t> mWrongThreads{0};
  // Renders on a worker that does not hold the audio floating-point mode.
  std::atomic<int32_t> mWorkerRendersOutsideMode{0};
  int32_t mDescriptions = 0;
  int32_t mMeasurements = 0;

 private:
  std::vector<double> mPhases;
  // Per track and thread slot: what reached a group or send track.
  std::vector<std::vector<std::vector<float>>> mInputs;
};

// Renders `blocks` blocks of `frames` through the threads and returns the
// bus, left and right after each other per block.
std::vector<float> RenderBlocks(TPlayerEngineThreads& threads, int32_t blocks, int32_t frames);

// Seq tracks 0..4: 0 and 1 feed group 2, 0 sends to send 6, 3 and 4 go
// to the master, 5 is the master.
TPlayerEngineThreadPlanTracks MixedSong();

}  // namespace ThreadPlanTest

}  // namespace velmora
