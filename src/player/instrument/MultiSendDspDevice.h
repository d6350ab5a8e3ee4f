#pragma once

#include <cstdint>

#include "dsp/library/DelayLines.h"
#include "dsp/library/Rampable.h"
#include "foundation/memory/Array.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TMultiSendDevice;

// The audio side of the send devices: in a track chain each output feeds
// a later send track, in a sample effect chain a later chain of the same
// instrument. A send can mute its own chain after it.
class TMultiSendDspDevice : public TDspDevice {
 public:
  struct TOutputLink {
    TRampable<float> mAmount;
    TPanRampable<float> mPanning;
    int32_t mReceiver = -1;
    bool mMuteSource = false;
    int32_t mSendDelay = 0;
    int32_t mMeterDelay = 0;
    TAlignedFloatArray mSendLeft;
    TAlignedFloatArray mSendRight;
    TAlignedFloatArray mMeterLeft;
    TAlignedFloatArray mMeterRight;
    TDelayCompensationLine mSendDelayLeft;
    TDelayCompensationLine mSendDelayRight;
    TDelayCompensationLine mMeterDelayLeft;
    TDelayCompensationLine mMeterDelayRight;

    // Mixes into the target's receiver; the ramps move one step per four
    // frames.
    void Send(TPlayerDspDeviceChain* ownChain, TPlayerDspDeviceChain* target, const float* left,
              const float* right, int32_t frames, int32_t offset);
  };

  explicit TMultiSendDspDevice(TMultiSendDevice* device);
  ~TMultiSendDspDevice() override;

  int32_t OutputCount() const { return mOutputs.Size(); }
  TOutputLink& Output(int32_t index) { return mOutputs[index]; }
  // Null when the receiver names no later send track or chain.
  TPlayerDspDeviceChain* TargetSendTrack(int32_t output) const;
  bool IsTargetMuted(const TPlayerDspDeviceChain* target) const;
  // This is the chain's first active send and mutes the source on every
  // output.
  bool MutesChainSource() const;
  void SetOutputSendDelay(int32_t output, int32_t frames);
  void SetOutputMeterDelay(int32_t output, int32_t frames);
  void NotifyRoutingChanged();
  // What the send keeps sounding after its input stopped, besides its
  // delays.
  virtual int32_t BaseTailLength() const { return 0; }
  // The gain an output's amount parameter gives its ramp.
  virtual float AmountGain(float amount) const { return amount; }
  // False where the smoothing option is kept but every change glides.
  virtual bool FollowsSmoothingOption() const { return true; }

  TObservable* SendRoutingObservable() override { return &mRoutingObservable; }
  void CollectSendTargets(TList<int32_t>& tracks) override;
  bool IsMultiSend() const override { return true; }
  int32_t SendOutputCount() const override { return OutputCount(); }
  int32_t SendOutputTrack(int32_t output) const override;
  int32_t SendOutputDelay(int32_t output) const override { return mOutputs[output].mSendDelay; }
  int32_t SendOutputMeterDelay(int32_t output) const override {
    return mOutputs[output].mMeterDelay;
  }
  void SetSendOutputDelays(int32_t output, int32_t sendDelay, int32_t meterDelay) override {
    SetOutputSendDelay(output, sendDelay);
    SetOutputMeterDelay(output, meterDelay);
  }
  bool MutesTrackOutput() const override { return MutesChainSource(); }
  void Process(float* left, float* right, int32_t frames) override;
  void BlockSizeChanged(int32_t frames) override;
  void Reset() override;

  bool mSmoothParameterChanges = true;

 protected:
  // One output's share of a block: a target muted in the sequence gets
  // silence, the compensation delay and then the source delay run, and
  // the input goes to the target. source is what the output took from the
  // chain, after its delays, for the source meter.
  void SendOutput(int32_t output, TPlayerDspDeviceChain* chain, const float* left,
                  const float* right, int32_t frames, const float*& sourceLeft,
                  const float*& sourceRight);
  // The source of a chain that a muting send silences goes to the
  // track's (or the sample chain's) meter in the track's place.
  void ReportMutedSource(TPlayerDspDeviceChain* chain, const float* left, const float* right,
                         int32_t frames);
  // The zeroed buffer, block-size long.
  int32_t SilenceLength() const { return mSilence.Size(); }
  void UpdateTailLength();
  void SetInitialAmounts();

 private:
  void SizeBuffers(int32_t frames);
  void OnOutputChanged(TObservable* sender, TNotificationKind kind);
  void OnSmoothingChanged(TObservable* sender, TNotificationKind kind);

  TAlignedFloatArray mSilence;
  TArray<TOutputLink> mOutputs;
  TObservableBang mRoutingObservable;
  TMultiSendDevice* mpSend;
};

}  // namespace velmora
