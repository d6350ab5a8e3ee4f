#pragma once

#include <cstdint>

#include "audio_io/AudioBase.h"
#include "audio_io/AudioObject.h"
#include "dsp/library/Ramps.h"
#include "foundation/memory/List.h"
#include "foundation/memory/StackList.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/CommandScheduler.h"
#include "model/devices/FilterDeviceParameter.h"
#include "player/engine/AudioSpinLock.h"

namespace velmora {

class TFilterDevice;
class TPlayerDspDeviceChain;
class TPlayerEngine;

// The engine's rate and block size while one exists and is not being set
// up, else the running driver's, else 44100 Hz and 256 frames.
int32_t CurrentSampleRate();
int32_t CurrentBlockSize();

// The audio-thread side of a device. It mirrors one model device and runs
// in one chain: each block is cut at the due times of the device's own
// command scheduler, the device sleeps after silence and wakes on input,
// follows the model's bypass, and takes parameter changes at their frame.
class TDspDevice : public TAudioObject {
 public:
  // What decides, per block, whether a chain runs the device.
  using TGate = bool (*)(TDspDevice* device, bool input);

  TDspDevice(TFilterDevice* device, int32_t gateMode);
  ~TDspDevice() override;

  TFilterDevice* Device() const { return mpDevice.Get(); }
  TPlayerDspDeviceChain* Chain() const { return mpChain; }
  // The engine that existed when the device was made; null without one.
  TPlayerEngine* Engine() const { return mpEngine; }
  int32_t GateMode() const { return mGateMode; }
  bool IsRunning() const { return mIsRunning; }
  bool HasInput() const { return mHasInput; }
  bool IsActive() const { return mIsActive; }
  int32_t SilentFrames() const { return mSilentFrames; }
  int32_t TailLength() const { return mTailLength; }
  int32_t SampleRate() const { return mSampleRate; }
  int32_t BlockSize() const { return mBlockSize; }
  int32_t TimeOffset() const { return mTimeOffset; }
  TObservableBang& StateObservable() { return mStateObservable; }
  TObservableBang& IoObservable() { return mIoObservable; }
  int32_t ParameterCount() const { return mParameters.Count(); }

  // ---- what derived devices answer or hear
  virtual int32_t DependencyCount() const { return 0; }
  virtual TObservable* SendRoutingObservable() { return nullptr; }
  virtual void CollectSendTargets(TList<int32_t>& tracks) {}
  virtual TObservable* LinksObservable() { return nullptr; }
  // Appends the devices whose parameters this one writes and the tracks
  // that hold them, so that the planner renders those tracks after this
  // one's; a device already listed is not asked again.
  virtual void CollectDestinationDevices(TStackList<TDspDevice*>& devices,
                                         TStackList<int32_t>& tracks) {}
  virtual void BeginBlock() {}
  virtual void EndBlock() {}
  virtual void Process(float* left, float* right, int32_t frames) {}
  virtual void Generate(int32_t frames) {}
  virtual void ProcessBypassed(float* left, float* right, int32_t frames) {}
  virtual void GenerateBypassed(int32_t frames) {}
  virtual void ProcessIdle(float* left, float* right, int32_t frames) {}
  virtual void GenerateIdle(int32_t frames) {}
  virtual bool IsMultiSend() const { return false; }
  // ---- a send device's outputs, for delay compensation
  virtual int32_t SendOutputCount() const { return 0; }
  // The track an output feeds; -1 for none.
  virtual int32_t SendOutputTrack(int32_t output) const { return -1; }
  virtual int32_t SendOutputDelay(int32_t output) const { return 0; }
  virtual int32_t SendOutputMeterDelay(int32_t output) const { return 0; }
  virtual void SetSendOutputDelays(int32_t output, int32_t sendDelay, int32_t meterDelay) {}
  virtual bool IsMetaDevice() const { return false; }
  virtual bool IsRoutingDevice() const { return false; }
  // A send that silences its track after it: the track's own output is
  // then not metered in its place.
  virtual bool MutesTrackOutput() const { return false; }
  // Hosted plug-ins that must stay on one thread answer false.
  virtual bool CanRunOnWorker() const { return true; }
  virtual int32_t Latency() const { return 0; }
  virtual bool CanProcess() const { return true; }
  virtual bool WantsBypassedProcessing() const { return false; }
  virtual bool WantsIdleProcessing() const { return false; }
  // True for devices whose WantsIdleProcessing is false for good: a chain
  // of them gated by input alone may skip its gate walk while it sleeps.
  virtual bool NeverWantsIdleProcessing() const { return false; }
  virtual void BlockSizeChanged(int32_t frames) {}
  virtual void SampleRateChanged(int32_t rate) {}
  virtual void TempoChanged(double bpm) {}
  virtual void TimingChanged(int32_t linesPerBeat, int32_t ticksPerLine) {}
  virtual void TimeOffsetChanged(int32_t offset) {}
  virtual void Reset() {}
  virtual void Suspended() {}
  virtual void Waking() {}
  virtual bool Resumed() { return true; }
  virtual void Stopped() {}
  virtual void ActiveChanged() {}
  virtual void Detached() {}
  virtual void LineStarted() {}
  virtual void TickStarted() {}
  virtual void PlaybackStarted(double position) {}
  virtual void PlaybackStopped() {}
  virtual void PositionChanged(double position) {}
  virtual void NoteOn(int32_t instrument, int32_t note, int32_t velocity, int32_t delay) {}
  // A note of the instrument ends, with its release velocity.
  virtual void NoteOff(int32_t instrument, int32_t velocity, int32_t delay) {}
  virtual void Aftertouch(int32_t instrument, int32_t value, int32_t delay) {}
  virtual void MidiReenabled() {}
  virtual void ChainAttached(TPlayerDspDeviceChain* chain) {}
  virtual void ChainDetached() {}
  virtual void ParametersChanged() {}

  // ---- state and settings
  void SetChain(TPlayerDspDeviceChain* chain);
  void SetSampleRate(int32_t rate);
  void SetBlockSize(int32_t frames);
  void SetTimeOffset(int32_t frames);
  void SetTailLength(int32_t frames) { mTailLength = frames; }
  void SetAutoSuspend(bool on);
  bool AutoSuspend() const { return mAutoSuspendEnabled; }
  // Bit 1 snaps the ramp when playback starts, bit 2 when the device wakes.
  void RegisterRamp(TRampableBase* ramp, int32_t snapMask);
  void SnapRamps(int32_t mask);
  bool Resume();
  void StopProcessing();
  void StopProcessingInTime();
  void Detach();
  void TransportStarted(double position);
  void TransportStopped();
  bool IsEffectivelyActive() const;
  // Percent; -1 while bypassed, or asleep without input. The first query
  // switches the metering on.
  float CpuUsage();
  TFilterDeviceParameter* ParameterByIndex(int32_t index) const;
  TFilterDeviceParameter* ParameterAt(int32_t index) const;

  // ---- gates
  TGate GateForMode() const;
  static bool MetaGate(TDspDevice* device, bool input);
  static bool AlwaysGate(TDspDevice* device, bool input);
  static bool InputGate(TDspDevice* device, bool input);
  static bool TailGate(TDspDevice* device, bool input);

  // ---- block wrappers; true when a sub-block counted as processed
  bool ProcessBlock(float* left, float* right, int32_t frames);
  bool ProcessSilentBlock(int32_t frames);
  bool ProcessBypassedBlock(float* left, float* right, int32_t frames);
  bool ProcessIdleBlock(float* left, float* right, int32_t frames);

  // ---- parameters set from the audio thread at their frame; an index
  // outside the device's parameters is ignored
  void SetParameterValue(int32_t index, float value);
  void SetParameterNormalized(int32_t index, float value, int32_t lineDelay);
  // The same for a delay already in frames, as chains keep their event
  // offset.
  void SetParameterNormalizedInFrames(int32_t index, float value, int32_t delayFrames);
  void SetParameterPatternValue(int32_t index, int32_t value, int32_t lineDelay);

  void ScheduleCommand(TCommand* command, int32_t frames);
  void ScheduleCommandAtLineDelay(TCommand* command, int32_t lineDelay);
  // A parameter the audio thread just set through this device: its
  // subscribers here hear of it at once, so that the audio follows at the
  // change's frame rather than at the next drain.
  void DeliverParameterChange(TFilterDeviceParameter* parameter);
  // The Audio-role observers of its parameters this device keeps alive as
  // long as itself: those a change made through it reaches at once.
  virtual bool OwnsParameterObserver(const TObserver* observer) const { return observer == this; }
  // Frames until the device's next due command; -1 for none.
  int32_t FramesUntilNextCommand() const { return mpScheduler->FramesUntilNextDue(); }

 private:
  template <typename TCommandType, typename TValue>
  void SetParameterAt(int32_t index, TValue value, int32_t delayFrames);
  // A line delay in frames; 0 without an engine.
  int32_t LineDelayFrames(int32_t lineDelay) const;
  // The frames a delay puts a change ahead, with the device's time offset
  // and the engine's place in the block, cut to 16-frame steps.
  int32_t DelayFrames(int32_t delayFrames) const;
  bool CommandPending() const { return mpScheduler->FramesUntilNextDue() >= 0; }
  void Wake();
  // The command waits in the scheduler, and the chain walks its gates again.
  void ScheduleAndWake(TCommand* command, int32_t frames);
  void RunSuspendAccounting(int32_t frames);
  void FillParameters();
  void OnActiveParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnParameterSetChanged(TObservable* sender, TNotificationKind kind);
  void InstallLoadLink(bool install);

  // Runs the step over the scheduler's cuts, each with the chain's
  // sub-block offset at its first frame; the offset stays at the last cut.
  template <typename TStep>
  bool RunSubBlocks(int32_t frames, float* left, float* right, TStep step);

  int32_t mGateMode;
  bool mProducedSignal = false;
  bool mIsRunning = false;
  bool mHasInput = false;
  bool mIsActive = true;
  int32_t mSilentFrames = 0;
  int32_t mTailLength = 128;
  int32_t mSampleRate;
  int32_t mTimeOffset = 0;
  bool mAutoSuspendEnabled = true;
  TDspLoadMeter mLoadMeter;
  bool mMeasureLoad = false;
  int32_t mBlockSize;
  TObservableBang mStateObservable;
  TObservableBang mIoObservable;
  TPtr<TFilterDevice> mpDevice;
  TList<TPtr<TFilterDeviceParameter>> mParameters;
  struct TRampEntry {
    TRampableBase* mpRamp = nullptr;
    int32_t mSnapMask = 0;
  };
  TList<TRampEntry> mRamps;
  TPlayerEngine* mpEngine;
  TPlayerDspDeviceChain* mpChain = nullptr;
  TAudioSpinLock mLock;
  TPtr<TCommandScheduler> mpScheduler;

 protected:
  // Derived devices that render sound of their own set it while processing.
  void MarkProducedSignal() { mProducedSignal = true; }
};

// Stands in for a device the factory makes nothing for (a foreign device
// in a loaded chain), so the chain's indices stay in step with the model.
// It passes its input through.
class TPlaceholderDspDevice : public TDspDevice {
 public:
  explicit TPlaceholderDspDevice(TFilterDevice* device) : TDspDevice(device, 0) {}
};

// The base of the devices that bring outside audio into a chain: delay
// compensation sets how long they hold it back, and the track's own delay.
class TRoutingDspDevice : public TDspDevice {
 public:
  explicit TRoutingDspDevice(TFilterDevice* device) : TDspDevice(device, 0) {}

  bool IsRoutingDevice() const override { return true; }
  int32_t CompensationDelay() const { return mCompensationDelay; }
  void SetCompensationDelay(int32_t frames) {
    if (frames != mCompensationDelay) {
      mCompensationDelay = frames;
      CompensationDelayChanged();
    }
  }
  int32_t TrackDelay() const { return mTrackDelayFrames; }
  void SetTrackDelay(int32_t frames) {
    if (frames != mTrackDelayFrames) {
      mTrackDelayFrames = frames;
      TrackDelayChanged();
    }
  }
  virtual void CompensationDelayChanged() = 0;
  virtual void TrackDelayChanged() = 0;

 private:
  int32_t mCompensationDelay = 0;
  int32_t mTrackDelayFrames = 0;
};

// The commands through which changes wait in a device's scheduler.
class TDspDeviceStopProcessingCommand : public TCommand {
 public:
  explicit TDspDeviceStopProcessingCommand(TDspDevice* device) : mpDspDevice(device) {}
  void Execute() override { mpDspDevice->StopProcessing(); }

 private:
  TPtr<TDspDevice> mpDspDevice;
};

// Sets a parameter of the device's list by index when it runs; an index
// outside the list does nothing.
template <typename TValue, void (TFilterDeviceParameter::*kSet)(TValue)>
class TDspDeviceParameterCommand : public TCommand {
 public:
  TDspDeviceParameterCommand(TDspDevice* device, int32_t index, TValue value)
      : mpDspDevice(device), mIndex(index), mValue(value) {}
  void Execute() override {
    if (TFilterDeviceParameter* pParameter = mpDspDevice->ParameterAt(mIndex)) {
      Apply(mpDspDevice.Get(), pParameter, mValue);
    }
  }
  static void Apply(TDspDevice* device, TFilterDeviceParameter* parameter, TValue value) {
    (parameter->*kSet)(value);
    device->DeliverParameterChange(parameter);
  }

 private:
  TPtr<TDspDevice> mpDspDevice;
  int32_t mIndex;
  TValue mValue;
};

using TDspDeviceSetParameterValueCommand =
    TDspDeviceParameterCommand<float, &TFilterDeviceParameter::SetValue>;
using TDspDeviceSetParameterValueFromNormalizedValueCommand =
    TDspDeviceParameterCommand<float, &TFilterDeviceParameter::SetNormalizedValue>;
using TDspDeviceSetParameterValueFromPatternValueCommand =
    TDspDeviceParameterCommand<int32_t, &TFilterDeviceParameter::SetPatternValue>;

// ---- what the effect devices' callbacks take
// Subscribing hands a device the current value (kind 0), later changes
// come with kind 3; the other kinds carry nothing to take.
inline bool IsValueDelivery(int kind) {
  return kind == kNotifyAttached || kind == kNotifyAfterChange;
}
// The parameter whose audio value the sender is, when the notification
// delivers a finite value (stored in value); null otherwise, so that no
// value that is no number reaches a ramp.
TFilterDeviceParameter* DeliveredParameter(TObservable* sender, TNotificationKind kind,
                                           float& value);
// True when a block's per-channel output statistic (a sum or a mean) says
// it still carries sound: outside -2.5 .. 2.5, or no number.
inline bool BlockStatisticCarriesSignal(float left, float right) {
  return !(left >= -2.5f && left <= 2.5f) || !(right >= -2.5f && right <= 2.5f);
}

}  // namespace velmora
