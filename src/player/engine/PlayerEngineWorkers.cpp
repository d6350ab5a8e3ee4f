/*
 * Spreads the rendering of tracks over worker threads and mixes their results into one stereo bus.
 * Each worker has a context with its own buffers and track lists, and sleeps on a start event
 * between passes. A pass sets plan and length, signals every start event, waits for all done
 * events and then adds the workers' sums on the calling thread. Replanning shares the tracks out
 * again, on request or about once per second of audio. With no workers, or at most one track,
 * everything is planned onto the main context.
 */
#include "player/engine/PlayerEngineWorkers.h"

#include <algorithm>
#include <utility>

#include "audio_io/AudioPlayer.h"
#include "audio_io/BufferOperations.h"
#include "foundation/system/Log.h"
#include "foundation/threads/ProcessorInfo.h"
#include "foundation/threads/ThreadManager.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/devices/TrackMixerDspDevice.h"

namespace velmora {

namespace {

// One wait covers all workers' done events, and it takes no more.
constexpr int32_t kMaxWorkers = 64;

uint32_t WorkerThreadFunction(void* data) {
  auto* context = static_cast<TPlayerEngineThreadContext*>(data);
  try {
    context->ThreadMain();
  } catch (...) {
    // The audio thread waits for this pass: it learns of the failure from
    // the context and drops the workers, so it is never left waiting.
    context->MarkFailed();
    // Comes after the failure mark, so RenderWorkerPasses finds HasFailed set once its wait ends.
    context->DoneEvent().Signal();
    ReportUnhandledException("AUDIO SLAVES");
  }
  return 0;
}

}  // namespace

// A negative length gives an empty buffer.
void SizeBlockBuffer(TAlignedFloatArray& buffer, int32_t frames) {
  buffer.SetSize(std::max(frames, 0));
  buffer.Fill(0.0f);
}

// All six buffers get the same length, which lets Begin check its frame count against just one of
// them.
void TPlayerEngineMixBuffers::SetBlockSize(int32_t frames) {
  for (TAlignedFloatArray* buffer : {&mALeft, &mARight, &mBLeft, &mBRight, &mSumLeft, &mSumRight}) {
    SizeBlockBuffer(*buffer, frames);
  }
}

// ---- TPlayerEngineThreadContext

TPlayerEngineThreadContext::TPlayerEngineThreadContext(TPlayerEngineThreadOwner* owner,
                                                       int32_t index)
    : mpOwner(owner), mIndex(index) {}

// The thread holds a raw pointer to this context, so it must have ended before the members go.
TPlayerEngineThreadContext::~TPlayerEngineThreadContext() { Stop(); }

void TPlayerEngineThreadContext::SetBlockSize(int32_t frames) {
  mBuffers.SetBlockSize(frames);
  // The buffers were just zeroed, so their whole length counts as silent: 512 frames give 512 here
  // and below.
  mSumSilentFrames = mBuffers.mSumLeft.Size();
  mWorkSilentFrames = mBuffers.mALeft.Size();
}

void TPlayerEngineThreadContext::ClearPlans() {
  for (int32_t p = 0; p < TPlayerEngineThreadPlan::kPlans; ++p) {
    // Clearing keeps the capacity from ReservePlans, so refilling a list within it does not
    // allocate.
    mTracks[p].clear();
    mLoads[p] = 0.0f;
  }
}

void TPlayerEngineThreadContext::ReservePlans(size_t tracks) {
  for (std::vector<int32_t>& list : mTracks) {
    list.reserve(tracks);
  }
}

// Adds a group of tracks as a whole, with one cost for all of them. The list is sorted again each
// time to stay in ascending track order: {2, 5} plus {1, 7} becomes {1, 2, 5, 7}.
void TPlayerEngineThreadContext::AddToPlan(int32_t plan, const std::vector<int32_t>& tracks,
                                           float cost) {
  std::vector<int32_t>& list = mTracks[plan];
  list.insert(list.end(), tracks.begin(), tracks.end());
  mLoads[plan] += cost;
  std::sort(list.begin(), list.end());
}

void TPlayerEngineThreadContext::Begin(int32_t plan, int32_t frames) {
  // Must be set before the start event is signalled, while the worker is still waiting and not
  // reading these fields.
  mPlan = plan;
  // Never past the buffers, whatever the caller asks.
  mFrames = std::min(frames, mBuffers.mSumLeft.Size());
}

bool TPlayerEngineThreadContext::Start() {
  mThreadId =
      StartThread(&WorkerThreadFunction, this, kThreadRoleNone, kThreadPriorityTimeCritical);
  return mThreadId != 0;
}

void TPlayerEngineThreadContext::ThreadMain() {
  mAlive.exchange(1);
  TThreadManager* manager = TThreadManager::Instance();
  manager->RegisterAudioSlaveThread();
  // Group and send mixers keep one input per rendering thread.
  SetCurrentAudioWorker(mIndex);
  // Also when a pass throws.
  struct TEnd {
    TThreadManager* mpManager;
    std::atomic<int64_t>& mAlive;
    ~TEnd() {
      mpManager->UnregisterAudioSlaveThread();
      mAlive.exchange(0);
    }
  } end{manager, mAlive};

  // The tracks render in the audio thread's floating-point mode, held so
  // that the mixer and the buffer operations leave the register alone.
  const TScopedAudioFloatingPointMode floatingPointMode;
  // Waiting before the loop test means every wake-up checks mRunning first, so a Stop during the
  // wait ends the thread without another pass.
  mStartEvent.Wait(-1);
  while (mRunning.load() != 0) {
    RenderTracks();
    mDoneEvent.Signal();
    mStartEvent.Wait(-1);
  }
}

void TPlayerEngineThreadContext::Stop() {
  // Cleared before the signal, so that the woken worker sees it and leaves its loop.
  mRunning.exchange(0);
  mStartEvent.Signal();
  if (mThreadId == 0) {
    return;
  }
  // Waits for the thread itself, not just its loop, so the context can go
  // as soon as this returns.
  while (!WaitForThreadEnd(mThreadId, 2000)) {
    TLog::Log("Player", "Timeout while waiting for slave thread %d to shut down!!!", mIndex);
  }
  // A later call, such as the one from the destructor, then returns early.
  mThreadId = 0;
}

// ---- TPlayerEngineThreads

TPlayerEngineThreads::TPlayerEngineThreads(TPlayerEngineThreadOwner* owner)
    : mpOwner(owner), mpMainContext(new TPlayerEngineThreadContext(owner, -1)) {}

TPlayerEngineThreads::~TPlayerEngineThreads() { StopWorkerThreads(); }

void TPlayerEngineThreads::CreateWorkerThreads(int32_t count, int32_t blockSize) {
  // Never two sets of workers.
  StopWorkerThreads();
  if (count > 1) {
    // A count of 4 starts four workers besides the main context, 100 is cut to 64, and 1 or less
    // starts none.
    count = std::min(count, kMaxWorkers);
    TLog::Log("Player", "Creating slave threads...");
    TLog::Log("Player", "%d Audio CPUs are enabled. %d physical CPUs are available.", count,
              LogicalProcessorCount());
    for (int32_t i = 0; i < count; ++i) {
      TPtr<TPlayerEngineThreadContext> context(new TPlayerEngineThreadContext(mpOwner, i));
      if (context->Start()) {
        mWorkers.push_back(context);
      } else {
        // The others keep their indices: if only 0 and 2 of three start, mWorkers holds those two.
        TLog::Log("Player", "Failed to create slave thread %d !!!", i);
      }
    }
  }
  // Both lists hold raw pointers into the contexts owned by mWorkers, in the same order.
  mWorkerList.clear();
  mDoneEvents.clear();
  for (TPtr<TPlayerEngineThreadContext>& worker : mWorkers) {
    mWorkerList.push_back(worker.Get());
    mDoneEvents.push_back(&worker->DoneEvent());
  }
  // The threads already run, but touch no buffer before their first start event, so sizing them
  // here is in time.
  SetBlockSize(blockSize);
  Replan(false);
}

void TPlayerEngineThreads::StopWorkerThreads() {
  for (TPtr<TPlayerEngineThreadContext>& worker : mWorkers) {
    worker->Stop();
  }
  // The raw pointers go before the contexts they point to.
  mDoneEvents.clear();
  mWorkerList.clear();
  mWorkers.clear();
}

void TPlayerEngineThreads::SetBlockSize(int32_t frames) {
  mBlockSize = frames;
  for (TPtr<TPlayerEngineThreadContext>& worker : mWorkers) {
    worker->SetBlockSize(frames);
  }
  mpMainContext->SetBlockSize(frames);
}

bool TPlayerEngineThreads::IsSingleThreaded() const {
  return mWorkers.empty() || mpOwner->TrackCount() <= 1;
}

void TPlayerEngineThreads::Prepare(int32_t frames, int32_t sampleRate) {
  if (mReplanRequested) {
    mFrameCounter = 0;
    Replan(false);
    return;
  }
  mFrameCounter += frames;
  if (sampleRate > 0 && mFrameCounter >= sampleRate) {
    // The remainder carries over: at 44100 Hz with blocks of 512, the 87th block reaches 44544,
    // replans and leaves 444. The test for a positive rate also keeps this from dividing by zero.
    mFrameCounter %= sampleRate;
    Replan(true);
  }
}

// A pending request turns a periodic replan into a forced one. The forced path builds the
// components anew and reserves the lists, while the periodic path only resets and measures the
// existing components.
void TPlayerEngineThreads::Replan(bool periodic) {
  periodic = periodic && !mReplanRequested;
  const int32_t trackCount = mpOwner->TrackCount();
  if (IsSingleThreaded()) {
    if (periodic) {
      return;
    }
    mPlan.PlanSingleThreaded(trackCount, mpOwner->MasterTrackIndex(), *mpMainContext);
    mReplanRequested = false;
    mFrameCounter = 0;
    return;
  }
  // Tracks that were never described (the plan was single-threaded) need a
  // forced plan.
  if (periodic && static_cast<int32_t>(mTracks.size()) == trackCount &&
      mPlan.ComponentCount(0) > 0) {
    mpOwner->DescribeTracks(mTracks, true);
    mPlan.ResetComponents();
  } else {
    mpOwner->DescribeTracks(mTracks, false);
    mPlan.BuildComponents(mTracks);
    mpMainContext->ReservePlans(mTracks.size());
    for (TPlayerEngineThreadContext* worker : mWorkerList) {
      worker->ReservePlans(mTracks.size());
    }
    mReplanRequested = false;
    mFrameCounter = 0;
  }
  mPlan.MeasureComponents(mTracks);
  mPlan.AssignComponents(*mpMainContext, mWorkerList);
  mPlan.ChoosePlan(*mpMainContext, mWorkerList);
}

bool TPlayerEngineThreads::RenderWorkerPasses(int32_t plan, int32_t frames, float* busLeft,
                                              float* busRight, bool& failed) {
  // All workers are started before the wait, so their passes overlap.
  for (TPlayerEngineThreadContext* worker : mWorkerList) {
    worker->Begin(plan, frames);
    worker->StartEvent().Signal();
  }
  WaitForAllEvents(mDoneEvents);
  bool produced = false;
  // Only this thread writes to the bus. A failed worker's sum is left out while the others still
  // count, and failed is never set to false here, so the caller must initialise it.
  for (TPlayerEngineThreadContext* worker : mWorkerList) {
    if (worker->HasFailed()) {
      failed = true;
    } else if (worker->ProducedAudio()) {
      AddStereoFloatBuffers(worker->SumLeft(), worker->SumRight(), busLeft, busRight, frames);
      produced = true;
    }
  }
  return produced;
}

// RenderWorkerPasses leaves out the main context, whose sum is added here.
void TPlayerEngineThreads::AddMainSum(int32_t frames, float* busLeft, float* busRight) {
  const TPlayerEngineThreadContext& main = *mpMainContext;
  AddStereoFloatBuffers(main.SumLeft(), main.SumRight(), busLeft, busRight, frames);
}

void TPlayerEngineThreads::DropFailedWorkers() {
  // Every worker waits for its start event or has ended: the mixer goes on
  // without them, the audio thread rendering every track.
  StopWorkerThreads();
  // With mWorkers empty this takes the single-threaded branch, which a periodic replan would leave
  // without planning.
  Replan(false);
}

}  // namespace velmora
