#pragma once

#include <cstdint>

#include "audio_io/AudioObject.h"
#include "dsp/library/DelayLines.h"
#include "dsp/resampler/Resampler.h"
#include "foundation/memory/List.h"

namespace velmora {

class TPlayerEngine;
class TPlayerSong;
class TPlayerSongInstrument;
class TPlayerTrack;

// The six block buffers one rendering thread works with: work A (what the
// track renders and routes), work B (a track's own sound while its input is
// monitored) and the sum of the tracks it routes to the master.
struct TPlayerEngineMixBuffers {
  void SetBlockSize(int32_t frames);

  TAlignedFloatArray mALeft;
  TAlignedFloatArray mARight;
  TAlignedFloatArray mBLeft;
  TAlignedFloatArray mBRight;
  TAlignedFloatArray mSumLeft;
  TAlignedFloatArray mSumRight;
};

// Turns the player song's tracks into one block of audio: every track in
// ascending order (note columns, sample generators, track delay, device
// chain with its mixer, compensation delay, routing to the master, a group
// or an output pair), then the master track, its chain and its mixer's
// output stage into the engine's output pairs.
//
// Which thread renders which track is the plan's business: Replan fills
// the audio thread's own list (MainTracks) and RenderWorkers renders what
// it gave to others. Without workers everything but the master is on the
// audio thread, in ascending order.
class TPlayerEngineMixer : public TAudioObject {
 public:
  // Room for sample generators that render in one block.
  static constexpr int32_t kGeneratorRoom = 255;

  TPlayerEngineMixer(TPlayerEngine* engine, TPlayerSong* song);
  ~TPlayerEngineMixer() override;

  TPlayerEngine* Engine() const { return mpEngine; }
  TPlayerSong* Song() const { return mpSong; }
  const TResampler& Resampler() const { return *mpResampler; }

  // ---- threads and plans (Audio role, between blocks)
  void CreateWorkerThreads();
  void StopWorkerThreads();
  // The track list changed, a routing or a chain: plan anew at the next
  // block.
  void RequestReplan() { mReplanRequested = true; }
  bool IsReplanRequested() const { return mReplanRequested; }
  // The audio workers besides the engine's audio thread.
  int32_t WorkerCount() const;
  // No worker, or a song of at most one track.
  bool IsSingleThreaded() const;
  int32_t ChosenPlan() const { return mChosenPlan; }
  // The tracks the audio thread renders itself in plan 0 or 1, ascending.
  const TList<int32_t>& MainTracks(int32_t plan) const { return mMainTracks[plan & 1]; }

  void SetBlockSize(int32_t frames);

  // ---- one block (the engine's audio thread)
  // Once per block: the plan, and the sample generators that render.
  void Prepare(int32_t frames);
  // Once per sub-block, into the engine's output pointers.
  void Render(int32_t frames);
  // One track into A (B as the monitoring spare), adding what it routes
  // to the master into the sum. Any rendering thread; whether the track
  // produced audio.
  bool RenderTrack(int32_t track, float* aLeft, float* aRight, float* bLeft, float* bRight,
                   float* sumLeft, float* sumRight, int32_t frames, bool onWorker);

  int32_t ActiveSampleGeneratorCount() const { return mActiveGenerators.Count(); }

 private:
  // A periodic re-plan only re-deals what it has; a forced one rebuilds.
  void Replan(bool periodic);
  void PlanSingleThreaded();
  // What other threads rendered, added into the master bus; false when no
  // thread but this one renders.
  bool RenderWorkers(int32_t frames);
  // The audio thread's own tracks of the chosen plan.
  bool RenderMainTracks(int32_t frames);
  void RenderMasterTrack(bool produced, int32_t frames);
  // Sample generators of that track render into the buffers.
  bool RenderSampleGenerators(const TPlayerTrack* target, bool produced, float* left, float* right,
                              int32_t frames);
  void CollectActiveSampleGenerators();
  // Adds A where the track routes it.
  void RouteTrackOutput(TPlayerTrack& track, const float* left, const float* right, int32_t frames,
                        float* sumLeft, float* sumRight);
  int32_t ClampedPair(int32_t pair) const;

  bool mReplanRequested = true;
  int32_t mFrameCounter = 0;
  int32_t mChosenPlan = 0;
  TList<int32_t> mMainTracks[2];
  TPlayerEngineMixBuffers mMainBuffers;
  TList<TPair<TPlayerTrack*, TPlayerSongInstrument*>> mActiveGenerators;
  TAlignedFloatArray mMasterWorkLeft;
  TAlignedFloatArray mMasterWorkRight;
  TAlignedFloatArray mMasterBusLeft;
  TAlignedFloatArray mMasterBusRight;
  TPtr<TResampler> mpResampler;
  TPlayerEngine* mpEngine;
  TPlayerSong* mpSong;
};

}  // namespace velmora
