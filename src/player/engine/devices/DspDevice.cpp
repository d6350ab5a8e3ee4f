/*
 * Runs one device's audio for its chain and decides when the device may sleep. The gate picked by
 * GateForMode looks at the input and may wake the device; a block wrapper then lets the command
 * scheduler cut the block, hands each piece to the virtual processing hooks and, for active
 * processing, counts silence afterwards. Parameter changes apply at once or wait in that same
 * scheduler as commands. Gates, wrappers, Resume and StopProcessing share mIsRunning and
 * mHasInput, so a block's gate has to run before its wrapper: the silence count reads the input
 * flag the gate left.
 */
#include "player/engine/devices/DspDevice.h"

#include <algorithm>
#include <cmath>

#include "audio_io/AudioIO.h"
#include "foundation/threads/AudioThreadLocal.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/FilterDevice.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"

namespace velmora {

namespace {

// How deep changes handed on at once nest in this thread.
constinit VELMORA_AUDIO_THREAD_LOCAL int tParameterDeliveryDepth = 0;

TAudioIOArchitecture* RunningDriver() {
  TAudioIO* pAudioIo = TAudioIO::Instance();
  TAudioIOArchitecture* pDriver = pAudioIo ? pAudioIo->CurrentDriver() : nullptr;
  return pDriver && pDriver->IsRunning() ? pDriver : nullptr;
}

// The views read the device's load through the model's link: the context
// holds the device.
intptr_t CpuUsageInTenths(const TFilterDevice::TDspLink& link) {
  auto* pDevice = reinterpret_cast<TDspDevice*>(link.mContext[0]);
  // The cast drops what lies beyond a tenth: 12.34 percent becomes 123. The -1 of a sleeping or
  // bypassed device arrives as -10, while a link without a device gives 0.
  return pDevice ? intptr_t(pDevice->CpuUsage() * 10.0f) : 0;
}

}  // namespace

int32_t CurrentSampleRate() {
  TPlayerEngine* pEngine = TPlayerEngine::Instance();
  if (pEngine && !TPlayerEngine::IsBusyConfiguring() && pEngine->SampleRate() > 0) {
    return pEngine->SampleRate();
  }
  if (TAudioIOArchitecture* pDriver = RunningDriver()) {
    return pDriver->SampleRate();
  }
  return 44100;
}

int32_t CurrentBlockSize() {
  TPlayerEngine* pEngine = TPlayerEngine::Instance();
  if (pEngine && !TPlayerEngine::IsBusyConfiguring() && pEngine->BlockSize() > 0) {
    return pEngine->BlockSize();
  }
  if (TAudioIOArchitecture* pDriver = RunningDriver()) {
    return pDriver->BlockSize();
  }
  return 256;
}

// ---- construction

TDspDevice::TDspDevice(TFilterDevice* device, int32_t gateMode)
    : mGateMode(gateMode),
      mSampleRate(CurrentSampleRate()),
      mBlockSize(CurrentBlockSize()),
      mpDevice(device),
      mpEngine(TPlayerEngine::Instance()),
      mpScheduler(new TCommandScheduler()) {
  // Without a model the device stays active by default, with no parameters, observers or load
  // link.
  if (!mpDevice) {
    return;
  }
  // Read directly, because OnActiveParameterChanged ignores the notification that comes with
  // subscribing and would otherwise miss a device that starts out bypassed.
  mIsActive = mpDevice->IsActive();
  FillParameters();
  mpDevice->IsActiveParameter()->AudioValueObservable().AddObserver(
      this, &TDspDevice::OnActiveParameterChanged);
  mpDevice->ParameterSetChangedObservable().AddObserver(this, &TDspDevice::OnParameterSetChanged);
  InstallLoadLink(true);
}

TDspDevice::~TDspDevice() {
  if (mpDevice) {
    // The link holds a bare pointer to this object, so the model must lose it before the object is
    // gone.
    InstallLoadLink(false);
  }
  mpChain = nullptr;
  mpEngine = nullptr;
  mpScheduler->Clear();
}

void TDspDevice::InstallLoadLink(bool install) {
  TFilterDevice::TDspLink link;
  if (install) {
    link.mpFunction = &CpuUsageInTenths;
    link.mContext[0] = reinterpret_cast<uintptr_t>(this);
  }
  mpDevice->SetDspLink(link);
}

void TDspDevice::FillParameters() {
  // Emptying the list first keeps a refill from doubling entries. List positions are what
  // SetParameterAt and the waiting commands use as their index.
  mParameters.ReleaseAll();
  for (const TPtr<TFilterDeviceParameter>& pParameter : mpDevice->Parameters()) {
    mParameters.Append(pParameter);
  }
}

// ---- settings

void TDspDevice::SetChain(TPlayerDspDeviceChain* chain) {
  // Stored before the hook runs, so ChainAttached can already use Chain() and ChainDetached sees
  // null.
  mpChain = chain;
  if (chain) {
    ChainAttached(chain);
  } else {
    ChainDetached();
  }
}

void TDspDevice::SetSampleRate(int32_t rate) {
  if (rate != mSampleRate) {
    mSampleRate = rate;
    SampleRateChanged(rate);
  }
}

void TDspDevice::SetBlockSize(int32_t frames) {
  if (frames != mBlockSize) {
    mBlockSize = frames;
    BlockSizeChanged(frames);
  }
}

// Unlike the sample rate and block size, an unchanged offset still calls the hook.
void TDspDevice::SetTimeOffset(int32_t frames) {
  mTimeOffset = frames;
  TimeOffsetChanged(frames);
}

// GateForMode depends on this flag, so a gate fetched before the change no longer fits. A sleeping
// device is resumed when suspension goes off, since AlwaysGate by itself would wake it only on
// input. Observers are told even if the flag keeps its value.
void TDspDevice::SetAutoSuspend(bool on) {
  mAutoSuspendEnabled = on;
  if (!on && !mIsRunning) {
    Resume();
  }
  mStateObservable.Notify(kNotifyAfterChange);
}

// Keeps the bare pointer, so the ramp must live as long as this device can still snap it. A mask
// of 3 snaps on both occasions.
void TDspDevice::RegisterRamp(TRampableBase* ramp, int32_t snapMask) {
  mRamps.Append({ramp, snapMask});
}

void TDspDevice::SnapRamps(int32_t mask) {
  for (const TRampEntry& entry : mRamps) {
    if (entry.mSnapMask & mask) {
      entry.mpRamp->Finish();
    }
  }
}

// ---- state

void TDspDevice::Wake() {
  mIsRunning = true;
  SnapRamps(2);
  Waking();
}

void TDspDevice::ScheduleAndWake(TCommand* command, int32_t frames) {
  TScopedAudioSpinLock lock(mLock);
  mpScheduler->Schedule(command, frames);
  // A chain whose gates are asleep would not run this scheduler, and the command would never come
  // due.
  if (mpChain) {
    mpChain->WakeGates();
  }
}

// A bypassed device stays asleep and only gets the Resumed hook, whose answer is the result. A
// device already running has its silence count restarted but is not sent through Waking again.
bool TDspDevice::Resume() {
  if (mIsActive) {
    mSilentFrames = 0;
    mProducedSignal = false;
    const bool wasRunning = mIsRunning;
    mIsRunning = true;
    if (!wasRunning) {
      SnapRamps(2);
      Waking();
    }
  }
  return Resumed();
}

void TDspDevice::StopProcessing() {
  mSilentFrames = 0;
  // Taken before the flags are cleared: Suspended is meant for a device that was running or had
  // input, whereas Reset and Stopped follow in either case.
  const bool wasBusy = mIsRunning || mHasInput;
  mProducedSignal = false;
  mIsRunning = false;
  mHasInput = false;
  mLoadMeter.Reset();
  if (wasBusy) {
    Suspended();
  }
  Reset();
  Stopped();
}

void TDspDevice::StopProcessingInTime() {
  // Only the time offset and the engine's place in the block count here. Under 16 frames the delay
  // rounds to nothing and the stop happens now.
  const int32_t delay = DelayFrames(0);
  if (delay <= 0) {
    StopProcessing();
    return;
  }
  TPtr<TCommand> pCommand(new TDspDeviceStopProcessingCommand(this));
  ScheduleAndWake(pCommand.Get(), delay);
}

// Pending commands hold the device through a TPtr, so they are dropped first; none can then act on
// the stopped device. The lock covers the scheduler alone and is released before the virtual hooks
// run.
void TDspDevice::Detach() {
  {
    TScopedAudioSpinLock lock(mLock);
    mpScheduler->Clear();
  }
  StopProcessing();
  Detached();
}

void TDspDevice::TransportStarted(double position) {
  SnapRamps(1);
  PlaybackStarted(position);
  // Devices that may suspend are left asleep here and wait for their gate to see input.
  if (!mAutoSuspendEnabled && !mIsRunning) {
    Resume();
  }
}

void TDspDevice::TransportStopped() { PlaybackStopped(); }

bool TDspDevice::IsEffectivelyActive() const {
  if (!mIsActive) {
    return false;
  }
  // Climbs from chain to containing device until a chain has no container. One bypassed container
  // on the way makes everything inside it inactive.
  for (const TPlayerDspDeviceChain* pChain = mpChain; pChain && pChain->ContainerDevice();
       pChain = pChain->ContainerDevice()->Chain()) {
    if (!pChain->ContainerDevice()->IsActive()) {
      return false;
    }
  }
  return true;
}

float TDspDevice::CpuUsage() {
  if (!mIsActive || (!mIsRunning && !mHasInput)) {
    return -1.0f;
  }
  mMeasureLoad = true;
  return mLoadMeter.AveragePercent();
}

TFilterDeviceParameter* TDspDevice::ParameterByIndex(int32_t index) const {
  // Tries the position equal to the index first, then searches. With entries numbered 0, 2, 3,
  // asking for 2 finds 3 at position 2, so the search returns the entry at position 1.
  if (index >= 0 && index < mParameters.Count() && mParameters[index]->ParameterIndex() == index) {
    return mParameters[index].Get();
  }
  for (const TPtr<TFilterDeviceParameter>& pParameter : mParameters) {
    if (pParameter->ParameterIndex() == index) {
      return pParameter.Get();
    }
  }
  return nullptr;
}

// Takes the position in the list, not the parameter's own index as ParameterByIndex does.
TFilterDeviceParameter* TDspDevice::ParameterAt(int32_t index) const {
  return index >= 0 && index < mParameters.Count() ? mParameters[index].Get() : nullptr;
}

// ---- gates

TDspDevice::TGate TDspDevice::GateForMode() const {
  if (mGateMode == 3) {
    return &MetaGate;
  }
  if (!mAutoSuspendEnabled) {
    return &AlwaysGate;
  }
  return mGateMode == 0 ? &InputGate : &TailGate;
}

// Ignores the input and leaves the running and input flags untouched.
bool TDspDevice::MetaGate(TDspDevice* device, bool input) {
  return device->CommandPending() || device->WantsIdleProcessing();
}

// Once awake, the device keeps passing this gate without input until something else stops it.
bool TDspDevice::AlwaysGate(TDspDevice* device, bool input) {
  if (input && !device->mIsRunning) {
    device->Wake();
  }
  device->mHasInput = input;
  return device->mIsRunning || device->WantsIdleProcessing() || device->CommandPending();
}

bool TDspDevice::InputGate(TDspDevice* device, bool input) {
  // Acts only when the input starts or ends, so Waking and Suspended are not repeated on every
  // block.
  if (input != device->mHasInput) {
    if (input) {
      if (!device->mIsRunning) {
        device->Wake();
      }
    } else if (device->mIsRunning) {
      device->mIsRunning = false;
      device->Suspended();
    }
    device->mHasInput = input;
  }
  return input || device->WantsIdleProcessing() || device->CommandPending();
}

// The end of the input does not suspend the device here; RunSuspendAccounting does that once the
// silence has lasted long enough.
bool TDspDevice::TailGate(TDspDevice* device, bool input) {
  device->mHasInput = input;
  if (input && !device->mIsRunning) {
    device->Wake();
  }
  return input || device->mIsRunning || device->WantsIdleProcessing() || device->CommandPending();
}

// ---- block wrappers

template <typename TStep>
bool TDspDevice::RunSubBlocks(int32_t frames, float* left, float* right, TStep step) {
  bool processed = false;
  int32_t remaining = frames;
  while (remaining > 0) {
    if (mpChain) {
      mpChain->SetSubBlockOffset(frames - remaining);
    }
    const int32_t n = mpScheduler->Process(remaining);
    // Without progress the loop would never end.
    if (n <= 0) {
      break;
    }
    processed |= step(left, right, n, frames - remaining);
    // Silent blocks pass null for both channels, which must not be advanced.
    if (left) {
      left += n;
      right += n;
    }
    remaining -= n;
  }
  return processed;
}

bool TDspDevice::ProcessBlock(float* left, float* right, int32_t frames) {
  // Decided once, so that Stop is called only after a Start even if a command changes the running
  // state during the block.
  const bool measure = mMeasureLoad && mIsRunning;
  if (measure) {
    mLoadMeter.Start();
  }
  const bool wantsBypassed = WantsBypassedProcessing();
  const bool wantsIdle = WantsIdleProcessing();
  const bool withBuffers = left != nullptr;
  // Cleared before BeginBlock, so a mark made by any hook up to EndBlock counts in the accounting
  // below.
  mProducedSignal = false;
  BeginBlock();
  const bool processed =
      RunSubBlocks(frames, left, right, [&](float* l, float* r, int32_t n, int32_t) {
        // The scheduler has run the commands due here: they may have
        // stopped or woken the device.
        if (mIsRunning) {
          if (mIsActive) {
            withBuffers ? Process(l, r, n) : Generate(n);
          } else if (wantsBypassed) {
            withBuffers ? ProcessBypassed(l, r, n) : GenerateBypassed(n);
          }
          return true;
        }
        if (wantsIdle) {
          withBuffers ? ProcessIdle(l, r, n) : GenerateIdle(n);
        }
        return false;
      });
  EndBlock();
  RunSuspendAccounting(frames);
  if (mpChain) {
    mpChain->SetSubBlockOffset(0);
  }
  if (measure) {
    mLoadMeter.Stop(frames, mSampleRate, 0.0f);
  }
  return processed;
}

bool TDspDevice::ProcessSilentBlock(int32_t frames) {
  return ProcessBlock(nullptr, nullptr, frames);
}

// Sleep comes after two seconds of silence, or after the tail length in mode 2. At 44100 Hz the
// limit is 88200 frames; with blocks of 256 the 345th silent one reaches 88320 and suspends the
// device. Input or a produced signal starts the count over.
void TDspDevice::RunSuspendAccounting(int32_t frames) {
  if (!mAutoSuspendEnabled) {
    return;
  }
  if (mGateMode == 0 || mGateMode == 3) {
    mIsRunning = mHasInput;
    return;
  }
  const bool withTail = mGateMode == 2 && mTailLength > 0;
  // Widened so that doubling a high rate cannot overflow.
  const int64_t limit = withTail ? int64_t(mTailLength) : 2 * int64_t(mSampleRate);
  if (mProducedSignal || mHasInput) {
    mIsRunning = true;
    mSilentFrames = 0;
  } else if (mIsRunning) {
    mSilentFrames += frames;
    if (mSilentFrames > limit) {
      mIsRunning = false;
      mLoadMeter.Reset();
      Suspended();
      if (withTail) {
        mSilentFrames = 0;
      }
    }
  }
}

// Silence is not counted here and BeginBlock and EndBlock are not called. A running device that
// does not want bypassed processing falls through to the idle step.
bool TDspDevice::ProcessBypassedBlock(float* left, float* right, int32_t frames) {
  const bool wantsBypassed = WantsBypassedProcessing();
  const bool wantsIdle = WantsIdleProcessing();
  // A device woken here reads the input of its own cut: the offsets are
  // set as in ProcessBlock.
  const bool processed =
      RunSubBlocks(frames, left, right, [&](float* l, float* r, int32_t n, int32_t) {
        if (mIsRunning && wantsBypassed) {
          ProcessBypassed(l, r, n);
          return true;
        }
        if (wantsIdle) {
          ProcessIdle(l, r, n);
        }
        return false;
      });
  if (mpChain) {
    mpChain->SetSubBlockOffset(0);
  }
  return processed;
}

// Still goes through the scheduler, so commands come due while the device idles.
bool TDspDevice::ProcessIdleBlock(float* left, float* right, int32_t frames) {
  RunSubBlocks(frames, left, right, [&](float* l, float* r, int32_t n, int32_t) {
    ProcessIdle(l, r, n);
    return false;
  });
  if (mpChain) {
    mpChain->SetSubBlockOffset(0);
  }
  return false;
}

// ---- parameters at their frame

int32_t TDspDevice::LineDelayFrames(int32_t lineDelay) const {
  return mpEngine ? mpEngine->LineFractionToFrames(lineDelay) : 0;
}

int32_t TDspDevice::DelayFrames(int32_t delayFrames) const {
  // Offset 100, delay 20 and engine position 64 make 184, cut to 176. Negative sums round away
  // from zero, -5 to -16, which callers treat as due now. The sum is 64 bits wide so that large
  // offsets cannot wrap before the clamp.
  int64_t delay = int64_t(mTimeOffset) + delayFrames;
  if (mpEngine) {
    delay += std::max(0, mpEngine->SubChunkOffset());
  }
  // Track delay compensation of sample chains joins here with the player
  // tracks' delay settings.
  delay -= delay & 15;
  return int32_t(std::clamp<int64_t>(delay, INT32_MIN, INT32_MAX));
}

template <typename TCommandType, typename TValue>
void TDspDevice::SetParameterAt(int32_t index, TValue value, int32_t delayFrames) {
  TFilterDeviceParameter* pParameter = ParameterAt(index);
  if (!pParameter) {
    return;
  }
  // Parameters that apply at once (macros, meta inputs, mixers) take the
  // change now; the chain tells whoever the change reaches how far ahead
  // it belongs. Whole-number parameters switch at once as well: a later
  // switch would cut the block for no audible gain.
  const bool immediate = pParameter->AppliesImmediately() == 1;
  if (immediate || pParameter->ValueStep() == 1.0f) {
    if (mpChain) {
      // Saved and put back because applying a change can notify observers that set further
      // parameters in the same chain, each with its own offset.
      const int32_t eventOffset = mpChain->EventOffset();
      mpChain->SetEventOffset(immediate ? delayFrames : 0);
      TCommandType::Apply(this, pParameter, value);
      mpChain->SetEventOffset(eventOffset);
      return;
    }
    // With no chain to carry the offset, a parameter that applies immediately takes the delayed
    // route below, while a whole-number one still switches now.
    if (!immediate) {
      TCommandType::Apply(this, pParameter, value);
      return;
    }
  }
  const int32_t delay = DelayFrames(delayFrames);
  if (delay <= 0) {
    TCommandType::Apply(this, pParameter, value);
    return;
  }
  // Carries the index rather than the pointer: if the list is refilled meanwhile, the command sets
  // whatever then sits at that position, or nothing.
  TPtr<TCommand> pCommand(new TCommandType(this, index, value));
  ScheduleAndWake(pCommand.Get(), delay);
}

void TDspDevice::SetParameterValue(int32_t index, float value) {
  SetParameterAt<TDspDeviceSetParameterValueCommand>(index, value, 0);
}

void TDspDevice::SetParameterNormalized(int32_t index, float value, int32_t lineDelay) {
  SetParameterAt<TDspDeviceSetParameterValueFromNormalizedValueCommand>(index, value,
                                                                        LineDelayFrames(lineDelay));
}

void TDspDevice::SetParameterNormalizedInFrames(int32_t index, float value, int32_t delayFrames) {
  SetParameterAt<TDspDeviceSetParameterValueFromNormalizedValueCommand>(index, value, delayFrames);
}

void TDspDevice::SetParameterPatternValue(int32_t index, int32_t value, int32_t lineDelay) {
  SetParameterAt<TDspDeviceSetParameterValueFromPatternValueCommand>(index, value,
                                                                     LineDelayFrames(lineDelay));
}

void TDspDevice::ScheduleCommand(TCommand* command, int32_t frames) {
  if (!command) {
    return;
  }
  // Rounds down to 16-frame steps: 47 becomes 32, and anything below 16 runs at once in the
  // calling thread.
  frames -= frames & 15;
  if (frames <= 0) {
    // Balances the release in the call below, so the caller's own reference survives.
    command->AddReference();
    RunAndReleaseCommand(command);
    return;
  }
  ScheduleAndWake(command, frames);
}

void TDspDevice::DeliverParameterChange(TFilterDeviceParameter* parameter) {
  // Meta devices that drive each other hand changes on; a loop of them
  // stops here and waits for the drain.
  constexpr int kMaxDepth = 8;
  // Eight nested deliveries go through; a ninth returns without telling anyone.
  if (!InThreadRole(kThreadRoleAudio) || tParameterDeliveryDepth >= kMaxDepth) {
    return;
  }
  ++tParameterDeliveryDepth;
  // The filter limits this to observers the device vouches for; by default that is the device
  // itself.
  parameter->AudioValueObservable().DeliverInAudioRole(
      [this](const TObserver* observer) { return OwnsParameterObserver(observer); });
  --tParameterDeliveryDepth;
}

// DelayFrames adds the time offset and the engine's position, which ScheduleCommand alone leaves
// out.
void TDspDevice::ScheduleCommandAtLineDelay(TCommand* command, int32_t lineDelay) {
  ScheduleCommand(command, DelayFrames(LineDelayFrames(lineDelay)));
}

// ---- model observers

void TDspDevice::OnActiveParameterChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mpDevice) {
    return;
  }
  const bool active = mpDevice->IsActive();
  if (active == mIsActive) {
    return;
  }
  // Must precede Resume, which does nothing for a device still marked bypassed. ActiveChanged
  // therefore sees the new setting but the old running state.
  mIsActive = active;
  ActiveChanged();
  if (mIsActive && !mIsRunning) {
    Resume();
  } else if (!mIsActive && mIsRunning) {
    StopProcessing();
  }
}

void TDspDevice::OnParameterSetChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || !mpDevice) {
    return;
  }
  // Refilled before the hook, so derived devices look up the new parameters there.
  FillParameters();
  ParametersChanged();
}

// ---- what the effect devices' callbacks take

TFilterDeviceParameter* DeliveredParameter(TObservable* sender, TNotificationKind kind,
                                           float& value) {
  auto* pValue = dynamic_cast<TFilterDeviceParameter::TParameterAudioFloatObservable*>(sender);
  if (!pValue || !IsValueDelivery(kind)) {
    return nullptr;
  }
  // Written even when the value is not finite, so callers must test the returned pointer before
  // using it.
  value = pValue->LoadValue();
  return std::isfinite(value) ? pValue->Parameter() : nullptr;
}

}  // namespace velmora
