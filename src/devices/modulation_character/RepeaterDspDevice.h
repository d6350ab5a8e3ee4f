#pragma once

#include "dsp/library/DelayLines.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/threads/Command.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TRepeaterDevice;

// The audio side of "Repeater". Switched on, it captures its input from
// the start and plays the slice of the selected length again and again;
// each repetition fades in from what followed the slice over a length that
// grows with the jump (0.5 to 50 ms), and switching off fades back to the
// input over 2 ms. A new length waits for the next repetition, or with
// "Lines" for the next line.
class TRepeaterDspDevice : public TDspDevice {
 public:
  // The fade curve both fades share: a smooth rise from 0 to just below 1,
  // built for each rate.
  class TRepeaterEnvelope {
   public:
    void SetSize(int32_t size);
    void SetValue(int32_t index, double value);
    float Lookup(double x) const;
    int32_t Size() const { return mTable.Size(); }

   private:
    TAlignedFloatArray mTable;
    int32_t mLast = 1;
  };

  enum TCommandKind : int32_t { kLineStart = 0, kStartPlaying, kStopPlaying, kTempoChange };

  explicit TRepeaterDspDevice(TRepeaterDevice* device);
  ~TRepeaterDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void TempoChanged(double bpm) override;
  void LineStarted() override;
  void PlaybackStarted(double position) override;
  void PlaybackStopped() override;

  // What the scheduled commands do when they run.
  void RunCommand(TCommandKind kind);

  TRepeaterDevice* Model() const { return mpModel; }
  int32_t RepeatLength() const { return mRepeatLength; }
  int32_t NewLength() const { return mNewLength; }
  int32_t State() const { return mState; }
  int32_t BufferSize() const { return mBufferSize; }
  int32_t CrossfadeLength() const { return mCrossfadeLength; }
  int32_t ActiveTrigger() const { return mActiveTrigger; }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnTriggerChanged(TObservable* sender, TNotificationKind kind);
  void TakeMode(float value);
  void TakeDivisor(float value);
  void SetMode(float value);
  // The held trigger lets go: off, and the recorder hears it.
  void Release();
  void PostRecord();
  void Schedule(TCommandKind kind);
  void SetTempo(float bpm);
  void ComputeLength();
  void ApplyPending();
  void StartRepeat();
  void StateStep();

  TRepeaterDevice* mpModel;
  TAlignedFloatArray mBuffer[2];
  int32_t mBufferSize = 0;
  int32_t mWritePos = 0;
  int32_t mReadPos = 0;
  int32_t mLoopOffset = 0;
  int32_t mMinLength = 44;
  int32_t mMaxLength = 496125;
  int32_t mRepeatLength = 44;
  int32_t mWrap = 43;
  int32_t mNewLength = 44;
  int32_t mPhase = 0;
  bool mPending = false;
  int32_t mMinCrossfade = 22;
  int32_t mMaxCrossfade = 2205;
  int32_t mCrossfadeLength = 0;
  double mCrossfadeStep = 0.0;
  int32_t mEndCounter = 0;
  int32_t mEndLength = 88;
  double mEndStep = 1.0 / 88.0;
  TRepeaterEnvelope mEnvelope;
  float mTempo = 120.0f;
  double mWholeNote = 88200.0;
  float mDivisor = 0.5f;
  int32_t mState = 0;
  int32_t mMode = 0;
  bool mModeChanged = false;
  int32_t mSyncMode = 0;
  int32_t mActiveTrigger = -1;
};

// A transport or timing event, run at the device's compensated frame while
// the device is in a chain.
class TRepeaterDeviceCommand : public TCommand {
 public:
  TRepeaterDeviceCommand(TRepeaterDspDevice* device, TRepeaterDspDevice::TCommandKind kind)
      : mpDevice(device), mKind(kind) {}
  void Execute() override;

 private:
  TPtr<TRepeaterDspDevice> mpDevice;
  TRepeaterDspDevice::TCommandKind mKind;
};

// Hands a trigger's "Mode" and "Divisor" (normalised) to the installed
// recorder, in the GUI role, while the device is in a chain.
class TRepeaterMidiTriggerRecordCommand : public TCommand {
 public:
  TRepeaterMidiTriggerRecordCommand(TRepeaterDspDevice* device, float mode, float divisor)
      : mpDevice(device), mMode(mode), mDivisor(divisor) {}
  void Execute() override;

 private:
  TPtr<TRepeaterDspDevice> mpDevice;
  float mMode;
  float mDivisor;
};

}  // namespace velmora
