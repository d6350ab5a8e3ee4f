/*
 * Turns an impulse and its parameters into a pair of partitioned convolvers in the background, and
 * runs the wet path with them per block. Observer callbacks store values and mark a rebuild;
 * TickStarted waits for the changes to settle, then posts a command holding a copy of these
 * values. The processing thread executes it through Prepare, which builds engines in local slots
 * and swaps them in under the engine lock. ProcessChunk only tries that lock, then filters, delays
 * and mixes. The loading count is raised before a post and lowered at the end of Execute.
 */
#include "devices/time_dynamics/ConvolverDspDevice.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/library/CurveTables.h"
#include "dsp/library/SimpleResampler.h"
#include "foundation/system/Log.h"
#include "foundation/threads/Timers.h"

namespace velmora {

namespace {

// Changes that follow each other closer than this make one preparation.
constexpr uint64_t kRebuildDelayMs = 200;
constexpr int kShutdownWaitMs = 1000;
// The engines: a direct head of 64 taps, partitions from 64 doubling to 2048.
constexpr int32_t kEngineHead = 64;
constexpr int32_t kEngineBlock = 64;
constexpr int32_t kEngineMaxPartition = 2048;
// Trimming keeps at least this many frames.
constexpr int32_t kTrimFloor = 64;
// -96 dB.
constexpr double kTrimThreshold = 1.5848931924611134e-5;

// Halves go away from zero: 2.5 gives 3, -2.5 gives -3.
int32_t RoundHalfAway(double x) { return int32_t(std::lround(x)); }

// Null stands for MillisecondClockNow; the constructor resolves it.
std::atomic<TConvolverDspDevice::TClock> gDefaultConvolverClock{nullptr};

}  // namespace

// ---- processing thread

TConvolverDspDevice::TProcessingThread::TProcessingThread() : mpShared(new TShared()) {
  // The thread's own reference, dropped when it ends.
  mpShared->AddReference();
  // The reference above has to be taken before this start, since a quick thread could otherwise
  // reach its release first.
  mThread = StartThread(&Run, mpShared.Get(), kThreadRoleNone, 3, "Convolver");
  if (mThread == 0) {
    // No thread will run to drop its reference, so it is given back here.
    mpShared->ReleaseReference();
    TLog::Log("Convolver", "FAILED to create a background thread for a convolver DSP");
  }
}

TConvolverDspDevice::TProcessingThread::~TProcessingThread() {
  if (mThread == 0) {
    return;
  }
  // The flag falls before the signal: a thread woken first could still read true and go back to
  // waiting.
  mpShared->mKeepRunning.store(false);
  mpShared->mWake.Signal();
  if (!WaitForThreadEnd(mThread, kShutdownWaitMs)) {
    // The thread keeps what it still touches alive until it ends.
    TLog::Log("Convolver",
              "Timeout while waiting for the Convolver background thread to shut down!!");
  }
}

uint32_t TConvolverDspDevice::TProcessingThread::Run(void* data) {
  TShared* pShared = static_cast<TShared*>(data);
  pShared->mRunning.store(true);
  while (pShared->mKeepRunning.load()) {
    pShared->mQueue.ExecuteAll();
    // The flag is read again because it may have fallen while commands ran; waiting then would
    // hold up the shutdown.
    if (pShared->mQueue.IsIdle() && pShared->mKeepRunning.load()) {
      pShared->mWake.Wait(-1);
    }
  }
  pShared->mRunning.store(false);
  pShared->ReleaseReference();
  return 0;
}

void TConvolverDspDevice::TProcessingThread::Post(TCommand* command) {
  if (!command) {
    return;
  }
  // The fallback without a thread runs the whole preparation inside this call; the added reference
  // is the one given up after the run.
  if (mThread == 0) {
    command->AddReference();
    RunAndReleaseCommand(command);
    return;
  }
  command->AddReference();
  // Pushed before the signal, so the woken thread finds the command in the queue.
  mpShared->mQueue.Push(command);
  mpShared->mWake.Signal();
}

// ---- command

TConvolverDspDevice::TUpdateImpulseDataCommand::TUpdateImpulseDataCommand(
    TConvolverDspDevice* device, TConvolverDevice::TImpulseBuffer* impulse, float start,
    float length, float gain, float resampleFactor, int32_t sampleRate)
    : mpDevice(device),
      mpImpulse(impulse),
      mStart(start),
      mLength(length),
      mGain(gain),
      mResampleFactor(resampleFactor),
      mSampleRate(sampleRate) {}

void TConvolverDspDevice::TUpdateImpulseDataCommand::Execute() {
  // A device outside a chain skips the work and keeps the engines it has.
  if (mpDevice->IsAttached()) {
    mpDevice->Prepare(mpImpulse.Get(), mStart, mLength, mGain, mResampleFactor, mSampleRate);
  }
  // Raised when posted: lowered however the command ends, so the loading
  // lamp never stays lit.
  static_cast<TConvolverDevice*>(mpDevice->Device())->SetImpulseLoading(false);
}

// ---- engine lock

void TConvolverDspDevice::TEngineLock::Enter() {
  // The audio thread holds the lock while it convolves a chunk, so the spin can last that long.
  while (!TryEnter()) {
    _mm_pause();
  }
}

// ---- device

uint64_t TConvolverDspDevice::MillisecondClockNow() { return MillisecondClock(); }

// Reaches only devices made afterwards, as each copies its clock when constructed.
void TConvolverDspDevice::SetDefaultClock(TClock clock) { gDefaultConvolverClock.store(clock); }

TConvolverDspDevice::TConvolverDspDevice(TConvolverDevice* device, TClock clock)
    : TDspDevice(device, 1), mpModel(device), mClock(clock) {
  // The clock must be set before SampleRateChanged and MarkRebuild below, which both end in a call
  // to it.
  if (!mClock) {
    mClock = gDefaultConvolverClock.load();
    if (!mClock) mClock = &MillisecondClockNow;
  }
  RegisterRamp(&mColor, 3);
  RegisterRamp(&mDry, 3);
  RegisterRamp(&mWet, 3);
  for (TFilterDeviceParameter* pParameter :
       {mpModel->mpGain.Get(), mpModel->mpStart.Get(), mpModel->mpLength.Get(),
        mpModel->mpResample.Get(), mpModel->mpColor.Get(), mpModel->mpPreDelay.Get(),
        mpModel->mpDry.Get(), mpModel->mpWet.Get()}) {
    pParameter->AudioValueObservable().AddObserver(this, &TConvolverDspDevice::OnParameterChanged);
  }
  mpModel->mStereo.AddObserver(this, &TConvolverDspDevice::OnStereoChanged);
  mpModel->ImpulseChangedObservable().AddObserver(this, &TConvolverDspDevice::OnImpulseChanged);
  SampleRateChanged(SampleRate());
  BlockSizeChanged(BlockSize());
  mpProcessingThread = new TProcessingThread();
  MarkRebuild();
}

TConvolverDspDevice::~TConvolverDspDevice() {
  // The thread ends before the engines it may still be building go.
  mpProcessingThread = nullptr;
}

// Each call restarts the wait: marks at 0, 150 and 300 ms lead to one preparation, on the first
// tick later than 500 ms.
void TConvolverDspDevice::MarkRebuild() {
  mRebuildPending = true;
  mRebuildMarkedAt = mClock();
}

// Sorts parameters by what a change costs: gain, start, length and resample need new engines, the
// pre-delay a new sample count, while colour, dry and wet just get a new ramp target.
void TConvolverDspDevice::OnParameterChanged(TObservable* sender, TNotificationKind kind) {
  float value = 0.0f;
  const TFilterDeviceParameter* pParameter = DeliveredParameter(sender, kind, value);
  if (!pParameter) {
    return;
  }
  // Values delivered for other reasons, such as on attaching, are stored without a rebuild; the
  // constructor marks one itself.
  const bool changed = kind == kNotifyAfterChange;
  if (pParameter == mpModel->mpGain.Get()) {
    mGain = value;
  } else if (pParameter == mpModel->mpStart.Get()) {
    mStart = value;
  } else if (pParameter == mpModel->mpLength.Get()) {
    mLength = value;
  } else if (pParameter == mpModel->mpResample.Get()) {
    mResampleFactor = 1.0f - value;
  } else if (pParameter == mpModel->mpPreDelay.Get()) {
    mPreDelay = value;
    if (changed) UpdatePreDelaySamples();
    return;
  } else {
    if (pParameter == mpModel->mpColor.Get()) {
      mColor.SetTarget(value);
    } else if (pParameter == mpModel->mpDry.Get()) {
      mDry.SetTarget(value);
    } else if (pParameter == mpModel->mpWet.Get()) {
      mWet.SetTarget(value);
    }
    return;
  }
  if (changed) MarkRebuild();
}

// Needs no rebuild, because Prepare fills both engine slots whatever this switch says.
void TConvolverDspDevice::OnStereoChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (IsValueDelivery(kind)) {
    mStereo = mpModel->mStereo.Value();
  }
}

void TConvolverDspDevice::OnImpulseChanged(TObservable* sender, TNotificationKind kind) {
  if (kind == kNotifyAttached) {
    // Picks up an impulse the model already held before this device was made; later ones arrive
    // inside the one-shot event.
    mpImpulse = mpModel->Impulse();
  } else if (kind == kNotifyAfterChange) {
    if (auto* pShot = dynamic_cast<TConvolverDevice::TImpulseBufferChangedObservable*>(sender)) {
      mpImpulse = pShot->Impulse();
      MarkRebuild();
    }
  }
}

void TConvolverDspDevice::UpdatePreDelaySamples() {
  // A delay of 1 would read the slot about to be written, a whole ring
  // late: 2 is the shortest, one sample.
  const int32_t samples = RoundHalfAway(double(SampleRate()) * double(mPreDelay) * 0.001);
  // At 44100 Hz, 10 ms gives 441 samples and the ceiling is 22050, or 500 ms. The inner max keeps
  // the upper bound from falling below the lower one, which clamp does not allow.
  mPreDelaySamples = std::clamp(samples, 2, std::max(2, mPreDelayCapacity - 1));
}

void TConvolverDspDevice::SampleRateChanged(int32_t rate) {
  // Half a second plus one slot. It is set before UpdatePreDelaySamples, which takes its ceiling
  // from it, and the rebuild follows because gain and resampling ratio both depend on the rate.
  mPreDelayCapacity = RoundHalfAway(double(rate) * 0.5) + 1;
  for (TCrossfadeDelayLine& line : mPreDelayLines) line.SetCapacity(mPreDelayCapacity);
  UpdatePreDelaySamples();
  MarkRebuild();
}

void TConvolverDspDevice::BlockSizeChanged(int32_t frames) {
  // Never 0: Process advances by this size and would not end with an empty buffer.
  mWetLeft.SetSize(std::max(frames, 1));
  mWetRight.SetSize(std::max(frames, 1));
}

void TConvolverDspDevice::Reset() {
  for (TCrossfadeDelayLine& line : mPreDelayLines) line.Clear();
  mLowPass.Reset();
  mHighPass.Reset();
  // Reset may run on the audio thread, so it only tries the lock: held,
  // it is a swap bringing fresh engines that have nothing to clear.
  if (mEngineLock.TryEnter()) {
    for (auto& pEngine : mpEngines) {
      if (pEngine) pEngine->Reset();
    }
    mEngineLock.Leave();
  }
}

void TConvolverDspDevice::TickStarted() {
  if (!mRebuildPending || mClock() - mRebuildMarkedAt <= kRebuildDelayMs) {
    return;
  }
  TUpdateImpulseDataCommand* pCommand = new TUpdateImpulseDataCommand(
      this, mpImpulse.Get(), mStart, mLength, mGain, mResampleFactor, SampleRate());
  if (!pCommand) {
    // No pool memory now: the next tick tries again.
    return;
  }
  mRebuildPending = false;
  // Raised before the post, since the command may finish, and lower the count, before Post
  // returns.
  mpModel->SetImpulseLoading(true);
  TPtr<TCommand> pHeld(pCommand);
  mpProcessingThread->Post(pCommand);
}

void TConvolverDspDevice::Prepare(const TConvolverDevice::TImpulseBuffer* impulse, float start,
                                  float length, float gain, float resampleFactor,
                                  int32_t sampleRate) {
  // These stay null for an empty impulse, and the swap at the end then empties the device's slots.
  std::unique_ptr<TPartitionedConvolver> pEngines[2];
  const int32_t frames = impulse ? impulse->Frames() : 0;
  const double rate = sampleRate > 0 ? double(sampleRate) : 44100.0;
  if (frames > 0) {
    // A higher rate puts more samples into the same time, and each adds to the convolution sum, so
    // the gain shrinks to match: 1.0 at 88200 Hz becomes 0.5.
    const float g = float(double(gain) * 44100.0 / rate);
    // With 1000 frames a start of 0.5 gives frame 249 and a start of 1 gives 499. For a single
    // frame the product is not positive and the clamp yields 0.
    const int32_t s = std::clamp(int32_t(double(start) * double(frames / 2 - 1)), 0, frames - 1);
    // Length is a share of what remains after the start: 751 frames left at 0.5 give 375. A length
    // of 0 leaves no frames, hence no engines.
    int32_t n = std::clamp(int32_t(double(frames - s) * double(length)), 0, frames - s);
    const float* pLeft = impulse->Left() + s;
    const float* pRight = impulse->Right() ? impulse->Right() + s : nullptr;
    // An impulse without a rate of its own plays at the engine's.
    const double impulseRate = impulse->SampleRate() > 0 ? double(impulse->SampleRate()) : rate;
    // Bends the factor so that 0.5 becomes 1/3, where 0.5 + 1.5 * 1/3 is 1 and only the quotient
    // of the rates remains. A factor of 0 stays 0 and gives 0.5; a factor of 1 gives 2.
    const double k = std::log(0.5) / std::log(1.0 / 3.0);
    double r = resampleFactor;
    if (k != 1.0 && r > 0.0) r = std::exp(std::log(r) / k);
    const double ratio = rate / impulseRate * (0.5 + 1.5 * r);
    // Declared out here because pLeft and pRight point into their output until SetImpulse has read
    // it.
    std::unique_ptr<TSimpleResampler> pResamplers[2];
    if (ratio > 0.0 && ratio != 1.0 && n > 1) {
      pResamplers[0] = std::make_unique<TSimpleResampler>(float(ratio));
      pResamplers[0]->Process(pLeft, n);
      pLeft = pResamplers[0]->Output();
      if (pRight) {
        pResamplers[1] = std::make_unique<TSimpleResampler>(float(ratio));
        pResamplers[1]->Process(pRight, n);
        pRight = pResamplers[1]->Output();
      }
      n = pResamplers[0]->OutputLength();
      // The shorter output counts, so neither channel is read past its end.
      if (pRight) n = std::min(n, pResamplers[1]->OutputLength());
    }
    // Compares the tail at the level it is heard: a gain of 0.5 doubles the threshold. At zero or
    // negative gain the threshold is 0, no sample lies below it and nothing is trimmed.
    const double threshold = g > 0.0f ? kTrimThreshold / double(g) : 0.0;
    const auto quiet = [threshold](const float* samples, int32_t i) {
      // A missing right channel counts as quiet, so a mono impulse is trimmed by its left channel
      // alone.
      return !samples || std::fabs(double(samples[i])) < threshold;
    };
    while (n - 1 > kTrimFloor && quiet(pLeft, n - 1) && quiet(pRight, n - 1)) --n;
    if (n > 0 && pLeft) {
      // Mono still gets two engines, as in stereo each one convolves an input channel of its own.
      if (!pRight) pRight = pLeft;
      pEngines[0] = std::make_unique<TPartitionedConvolver>();
      pEngines[0]->SetImpulse(kEngineHead, kEngineBlock, kEngineMaxPartition, pLeft, n, 0, g);
      pEngines[1] = std::make_unique<TPartitionedConvolver>();
      pEngines[1]->SetImpulse(kEngineHead, kEngineBlock, kEngineMaxPartition, pRight, n, 1, g);
    }
  }
  // Both slots change under one hold, so a chunk never pairs a new left engine with an old right
  // one.
  mEngineLock.Enter();
  for (int32_t c = 0; c < 2; ++c) std::swap(mpEngines[c], pEngines[c]);
  mEngineLock.Leave();
  // The old engines go outside the lock, so the audio thread waits less.
}

// At 0.5 the low-pass control is at its top and the high-pass control at 0. Each side moves one
// filter: 0.25 sets the low-pass control to 0.5, 0.75 sets the high-pass control to 0.5.
void TConvolverDspDevice::DesignColor(float color) {
  float lowControl = 1.0f;
  float highControl = 0.0f;
  if (color < 0.5f) {
    lowControl = 2.0f * color;
  } else if (color > 0.5f) {
    highControl = 2.0f * (color - 0.5f);
  }
  const double rate = double(SampleRate());
  mLowPass.Design(0, ExpCurveLookup(lowControl) * 22050.0, rate, 1.0, 0.0);
  mHighPass.Design(1, ExpCurveLookup(highControl) * 22050.0, rate, 1.0, 0.0);
}

// Splits the block to fit the wet buffers: 1000 frames with buffers of 512 run as 512 and 488.
void TConvolverDspDevice::Process(float* left, float* right, int32_t frames) {
  const int32_t chunk = mWetLeft.Size();
  for (int32_t done = 0; done < frames; done += chunk) {
    ProcessChunk(left + done, right + done, std::min(chunk, frames - done));
  }
}

// Keeps the wet signal in its own buffers, as left and right must hold the dry input until the
// final mix overwrites them.
void TConvolverDspDevice::ProcessChunk(float* left, float* right, int32_t frames) {
  float* wetLeft = mWetLeft.Data();
  float* wetRight = mWetRight.Data();
  bool convolved = false;
  if (mEngineLock.TryEnter()) {
    if (mpEngines[0] && mpEngines[1]) {
      mpEngines[0]->Process(left, wetLeft, frames);
      if (mStereo) {
        mpEngines[1]->Process(right, wetRight, frames);
      } else {
        std::copy(wetLeft, wetLeft + frames, wetRight);
      }
      convolved = true;
    }
    mEngineLock.Leave();
  }
  if (!convolved) {
    // The buffers still hold the previous chunk, which would sound again. Filters and delay run on
    // over the silence, so what they hold still plays out.
    std::fill(wetLeft, wetLeft + frames, 0.0f);
    std::fill(wetRight, wetRight + frames, 0.0f);
  }

  const float factor = DspSampleRateFactor();
  // A settled colour needs one design per chunk; a moving one is redesigned for every sample,
  // which costs far more.
  if (mColor.IsSettled(factor)) {
    DesignColor(mColor.mTarget);
    mLowPass.ProcessStereo(wetLeft, wetRight, frames);
    mHighPass.ProcessStereo(wetLeft, wetRight, frames);
  } else {
    const float step = factor * mColor.mStep;
    for (int32_t i = 0; i < frames; ++i) {
      mColor.Advance(step);
      DesignColor(mColor.mCurrent);
      mLowPass.ProcessStereo(wetLeft + i, wetRight + i, 1);
      mHighPass.ProcessStereo(wetLeft + i, wetRight + i, 1);
    }
  }

  mPreDelayLines[0].Process(wetLeft, wetLeft, frames, mPreDelaySamples);
  mPreDelayLines[1].Process(wetRight, wetRight, frames, mPreDelaySamples);

  const bool dryMoves = !mDry.IsSettled(factor);
  const bool wetMoves = !mWet.IsSettled(factor);
  const float dryStep = factor * mDry.mStep;
  const float wetStep = factor * mWet.mStep;
  float sumLeft = 0.0f;
  float sumRight = 0.0f;
  for (int32_t i = 0; i < frames; ++i) {
    float dry = mDry.mTarget;
    if (dryMoves) {
      mDry.Advance(dryStep);
      dry = mDry.mCurrent;
    }
    float wet = mWet.mTarget;
    if (wetMoves) {
      mWet.Advance(wetStep);
      wet = mWet.mCurrent;
    }
    left[i] = dry * left[i] + wet * wetLeft[i];
    right[i] = dry * right[i] + wet * wetRight[i];
    // Summed before the wet level applies, so neither that level nor the dry signal affects the
    // check below.
    sumLeft += wetLeft[i] * 32767.0f;
    sumRight += wetRight[i] * 32767.0f;
  }
  if (BlockStatisticCarriesSignal(sumLeft, sumRight)) {
    MarkProducedSignal();
  }
}

}  // namespace velmora
