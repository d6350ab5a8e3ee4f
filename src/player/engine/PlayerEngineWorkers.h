#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "dsp/library/BufferRoutines.h"
#include "dsp/library/DelayLines.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/Lock.h"
#include "foundation/threads/Thread.h"
#include "player/engine/PlayerEngineThreadPlan.h"

namespace velmora {

// What the workers need of the mixer: a track rendered on the calling
// thread into that thread's buffers, and the description of the tracks
// that the plan is made from.
class TPlayerEngineThreadOwner {
 public:
  virtual ~TPlayerEngineThreadOwner() = default;
  virtual int32_t TrackCount() = 0;
  virtual int32_t MasterTrackIndex() = 0;
  // Returns whether the track produced audio; one that did not wrote
  // nothing into the sum. `workACleared` says on entry whether work A holds
  // +0.0 for the frames (then it is not cleared again), on return whether
  // it still does.
  virtual bool RenderTrack(int32_t track, float* workALeft, float* workARight, float* workBLeft,
                           float* workBRight, float* sumLeft, float* sumRight, int32_t frames,
                           bool onWorker, bool& workACleared) = 0;
  // Describes every track. With `measureOnly` the tracks were described
  // before and only their measured fields change: nothing may allocate.
  virtual void DescribeTracks(TPlayerEngineThreadPlanTracks& tracks, bool measureOnly) = 0;
};

// Sized to the block and silent.
void SizeBlockBuffer(TAlignedFloatArray& buffer, int32_t frames);
// A stereo buffer whose first `silent` frames hold +0.0: makes the block's
// frames so, then hands over the count and leaves 0 (unknown) until the
// caller puts it back after a block that did not write the buffer.
// Inline: three calls a block, mostly finding the buffer silent already.
inline int32_t TakeSilentFrames(int32_t& silent, float* left, float* right, int32_t frames) {
  if (silent < frames) {
    ZeroStereoFloatBuffers(left, right, frames);
    silent = frames;
  }
  return std::exchange(silent, 0);
}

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

// One thread's share of a block: a worker's, or the audio thread's own
// (index -1). Its plan lists and buffers change only while its worker
// waits for its start event.
class TPlayerEngineThreadContext : public TReferenceCountable {
 public:
  TPlayerEngineThreadContext(TPlayerEngineThreadOwner* owner, int32_t index);
  ~TPlayerEngineThreadContext() override;
  // Holds no document: dies wherever its last owner lets go.
  bool DeleteInGuiThread() const override { return false; }

  void SetBlockSize(int32_t frames);
  void ClearPlans();
  void AddToPlan(int32_t plan, const std::vector<int32_t>& tracks, float cost);
  // Room for every track in both lists.
  void ReservePlans(size_t tracks);
  void Begin(int32_t plan, int32_t frames);
  // The plan's tracks through the owner: a final owner type is called
  // directly, so its idle path may be inlined.
  template <typename TOwner>
  [[gnu::always_inline]] void RenderTracksOf(TOwner& owner);
  void RenderTracks() { RenderTracksOf(*mpOwner); }

  // Starts the worker thread; false (logged) when it could not be started.
  bool Start();
  // The worker loop, run by the worker thread.
  void ThreadMain();
  // Ends the worker thread and waits for it.
  void Stop();

  int32_t Index() const { return mIndex; }
  const std::vector<int32_t>& Plan(int32_t plan) const { return mTracks[plan]; }
  float Load(int32_t plan) const { return mLoads[plan]; }
  bool ProducedAudio() const { return mProducedAudio; }
  const float* SumLeft() const { return mBuffers.mSumLeft.Data(); }
  const float* SumRight() const { return mBuffers.mSumRight.Data(); }
  TThreadEvent& StartEvent() { return mStartEvent; }
  TThreadEvent& DoneEvent() { return mDoneEvent; }
  // Set by the worker whose rendering threw; its loop has ended.
  bool HasFailed() const { return mFailed.load(std::memory_order_acquire) != 0; }
  void MarkFailed() { mFailed.store(1, std::memory_order_release); }

 private:
  // A pass reads these first: kept together.
  TPlayerEngineThreadOwner* mpOwner;
  int32_t mIndex;
  int32_t mFrames = 0;
  int32_t mPlan = 0;
  bool mProducedAudio = false;
  // The leading samples of the sum still +0.0: a pass in which no track
  // produced left them so, and the next needs no clearing.
  int32_t mSumSilentFrames = 0;
  // The same for work A: a track that touched nothing left it so.
  int32_t mWorkSilentFrames = 0;
  std::vector<int32_t> mTracks[TPlayerEngineThreadPlan::kPlans];
  TPlayerEngineMixBuffers mBuffers;
  float mLoads[TPlayerEngineThreadPlan::kPlans] = {0.0f, 0.0f};
  TThreadId mThreadId = 0;
  TThreadEvent mStartEvent;
  TThreadEvent mDoneEvent;
  std::atomic<int64_t> mRunning{1};
  std::atomic<int64_t> mAlive{0};
  std::atomic<int64_t> mFailed{0};
};

// The mixer's threads: the worker contexts, the audio thread's own context
// and the plan that deals the tracks to them. Everything but the workers'
// own passes runs on the audio thread (or while no block renders).
class TPlayerEngineThreads {
 public:
  explicit TPlayerEngineThreads(TPlayerEngineThreadOwner* owner);
  ~TPlayerEngineThreads();
  TPlayerEngineThreads(const TPlayerEngineThreads&) = delete;
  TPlayerEngineThreads& operator=(const TPlayerEngineThreads&) = delete;

  // Starts `count` workers (none for 1 or less) with buffers of the block
  // size and plans anew.
  void CreateWorkerThreads(int32_t count, int32_t blockSize);
  void StopWorkerThreads();
  int32_t WorkerCount() const { return static_cast<int32_t>(mWorkers.size()); }

  void SetBlockSize(int32_t frames);
  void RequestReplan() { mReplanRequested = true; }
  bool IsReplanRequested() const { return mReplanRequested; }
  // Once per block: plans anew when asked to, else re-deals once per
  // second of audio.
  void Prepare(int32_t frames, int32_t sampleRate);
  void Replan(bool periodic);
  // The passes of one sub-block: the workers', then the audio thread's own;
  // what they produced is added into the bus. Returns whether any did.
  template <typename TOwner>
  bool RenderTracksOf(TOwner& owner, int32_t frames, float* busLeft, float* busRight);
  bool RenderTracks(int32_t frames, float* busLeft, float* busRight) {
    return RenderTracksOf(*mpOwner, frames, busLeft, busRight);
  }

  bool IsSingleThreaded() const;
  int32_t ChosenPlan() const { return mPlan.ChosenPlan(); }
  const TPlayerEngineThreadPlan& Plan() const { return mPlan; }
  TPlayerEngineThreadContext& MainContext() { return *mpMainContext; }
  const TPlayerEngineThreadContext& MainContext() const { return *mpMainContext; }
  TPlayerEngineThreadContext& Worker(int32_t index) { return *mWorkers[index]; }
  // The contexts in worker order, for the planning.
  const std::vector<TPlayerEngineThreadContext*>& WorkerList() const { return mWorkerList; }

 private:
  // Out of line: most blocks have no workers, and most passes no sound.
  [[gnu::noinline]] bool RenderWorkerPasses(int32_t plan, int32_t frames, float* busLeft,
                                            float* busRight, bool& failed);
  [[gnu::noinline]] void AddMainSum(int32_t frames, float* busLeft, float* busRight);
  void DropFailedWorkers();

  TPlayerEngineThreadOwner* mpOwner;
  bool mReplanRequested = false;
  int32_t mFrameCounter = 0;
  int32_t mBlockSize = 0;
  std::vector<TPtr<TPlayerEngineThreadContext>> mWorkers;
  std::vector<TPlayerEngineThreadContext*> mWorkerList;
  TPtr<TPlayerEngineThreadContext> mpMainContext;
  std::vector<TThreadEvent*> mDoneEvents;
  TPlayerEngineThreadPlan mPlan;
  TPlayerEngineThreadPlanTracks mTracks;
};

template <typename TOwner>
inline void TPlayerEngineThreadContext::RenderTracksOf(TOwner& owner) {
  const std::vector<int32_t>& list = mTracks[mPlan];
  TPlayerEngineMixBuffers& b = mBuffers;
  mProducedAudio = false;
  if (list.empty()) {
    return;
  }
  // Unknown until every track is through (one may throw after writing).
  const int32_t silent =
      TakeSilentFrames(mSumSilentFrames, b.mSumLeft.Data(), b.mSumRight.Data(), mFrames);
  const bool onWorker = mIndex != -1;
  for (int32_t track : list) {
    const int32_t workSilent = std::exchange(mWorkSilentFrames, 0);
    bool workCleared = workSilent >= mFrames;
    if (owner.RenderTrack(track, b.mALeft.Data(), b.mARight.Data(), b.mBLeft.Data(),
                          b.mBRight.Data(), b.mSumLeft.Data(), b.mSumRight.Data(), mFrames,
                          onWorker, workCleared)) {
      mProducedAudio = true;
    }
    if (workCleared) {
      // A shorter block left the frames past its own as they were.
      mWorkSilentFrames = std::max(workSilent, mFrames);
    }
  }
  if (!mProducedAudio) {
    mSumSilentFrames = silent;
  }
}

template <typename TOwner>
[[gnu::hot]] bool TPlayerEngineThreads::RenderTracksOf(TOwner& owner, int32_t frames,
                                                       float* busLeft, float* busRight) {
  const int32_t plan = mPlan.ChosenPlan();
  bool failed = false;
  bool produced = !mWorkers.empty() && RenderWorkerPasses(plan, frames, busLeft, busRight, failed);
  TPlayerEngineThreadContext& main = *mpMainContext;
  if (!main.Plan(plan).empty()) {
    main.Begin(plan, frames);
    main.RenderTracksOf(owner);
    if (main.ProducedAudio()) [[unlikely]] {
      AddMainSum(frames, busLeft, busRight);
      produced = true;
    }
  }
  // Only after this pass, so that no track renders twice in it.
  if (failed) [[unlikely]] {
    DropFailedWorkers();
  }
  return produced;
}

}  // namespace velmora
