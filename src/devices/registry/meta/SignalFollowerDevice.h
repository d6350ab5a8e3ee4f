#pragma once

#include "dsp/library/DelayLines.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "model/devices/MetaDevice.h"
#include "player/engine/AudioValue.h"
#include "player/instrument/MetaDspDevice.h"

namespace velmora {

// "*Signal Follower": the level of the chain's own audio, filtered and
// followed by an attack/release envelope, written into one destination
// processed after it; the audio may wait a look-ahead while the values go
// that much earlier.
class TSignalFollowerDevice : public TMetaDevice {
 public:
  enum TInputMode : int { kLeft = 0, kRight = 1, kBoth = 2 };
  struct TInputModeNames {
    static void Names(TList<TString>& names);
  };

  TSignalFollowerDevice();
  ~TSignalFollowerDevice() override;

  static TString ClassDisplayName();
  // "*SFW>" and the destination.
  void UpdateShortName() override;
  // "Init Parameters": linear scaling, both channels, no look-ahead, no
  // listening.
  void ResetOptions() override;
  bool OnlyDownstreamDestinations() const override { return true; }

  TPtr<TFilterDeviceParameter> mpDestOffset;
  TPtr<TFilterDeviceParameter> mpAttack;
  TPtr<TFilterDeviceParameter> mpRelease;
  TPtr<TFilterDeviceParameter> mpSensitivity;
  TPtr<TFilterDeviceParameter> mpLpFreq;
  TPtr<TFilterDeviceParameter> mpHpFreq;
  TObservableEnum<TInputMode, TInputModeNames> mInputMode;
  // Milliseconds.
  TObservableBaseType<float> mLookAhead;
  TObservableBaseType<bool> mListenToInput;
};

class TSignalFollowerDspDevice : public TMetaDspDevice {
 public:
  explicit TSignalFollowerDspDevice(TSignalFollowerDevice* device);
  ~TSignalFollowerDspDevice() override;

  void BeginBlock() override { mFramesDone = 0; }
  void EndBlock() override { mFramesDone = -1; }
  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  int32_t Latency() const override;
  bool WantsBypassedProcessing() const override { return mDelayLeft.Delay() > 0; }
  void BlockSizeChanged(int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;
  void Suspended() override;
  void TickStarted() override;
  void DestMinChanged(int32_t link) override { RangeChanged(); }
  void DestMaxChanged(int32_t link) override { RangeChanged(); }

  // Writes the envelope into the destination at the frame it was measured
  // at, less the look-ahead.
  void DeliverEnvelope();
  float Envelope() const { return mEnvelope; }
  bool FiltersEnabled() const { return mFiltersEnabled; }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnOptionChanged(TObservable* sender, TNotificationKind kind);
  void DesignFilters();
  void ApplyLookAhead();
  int32_t LookAheadFrames() const;
  void RangeChanged();
  void ScheduleDelivery();

  TSignalFollowerDevice* mpModel;
  TRbjBiquad mHighPass;
  TRbjBiquad mLowPass;
  float mHighPassCutoff = 20.0f;
  float mLowPassCutoff = 18020.0f;
  bool mFiltersEnabled = false;
  float mAttack = 0.0001f;
  float mRelease = 0.1f;
  float mAttackCoefficient = 0.0f;
  float mReleaseCoefficient = 0.0f;
  float mGain = 0.0f;
  float mOffset = 0.0f;
  int32_t mInputMode = TSignalFollowerDevice::kBoth;
  bool mListen = false;
  float mLookAhead = 0.0f;
  TAudioValue<bool> mDelayCompensation;
  TDelayCompensationLine mDelayLeft;
  TDelayCompensationLine mDelayRight;
  TAlignedFloatArray mDetectorLeft;
  TAlignedFloatArray mDetectorRight;
  float mEnvelope = 0.0f;
  int32_t mActive = 0;
  int32_t mPending = 0;
  int32_t mFramesDone = -1;
};

// A tick's delivery, waiting in the follower for the frame of the tick.
class TSignalFollowerEnvelopeTickCommand : public TCommand {
 public:
  explicit TSignalFollowerEnvelopeTickCommand(TSignalFollowerDspDevice* device)
      : mpDspDevice(device) {}
  void Execute() override;

 private:
  // Not counted: the command waits in the follower's own scheduler.
  TSignalFollowerDspDevice* mpDspDevice;
};

}  // namespace velmora
