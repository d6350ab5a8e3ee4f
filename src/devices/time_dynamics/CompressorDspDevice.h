#pragma once

#include "devices/time_dynamics/DynamicsMeters.h"
#include "dsp/library/Followers.h"
#include "dsp/library/Rampable.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TCompressorDevice;

// The audio side of "Compressor": one envelope of the mid signal drives
// one smoothed gain on both channels, which are delayed by 2 ms so that
// the gain acts before the peak arrives. Bypassed, the audio keeps the
// delay.
class TCompressorDspDevice : public TDspDevice {
 public:
  explicit TCompressorDspDevice(TCompressorDevice* device);
  ~TCompressorDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  int32_t Latency() const override { return mStage.LookAhead(); }
  bool WantsBypassedProcessing() const override { return true; }
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;
  // Silence put it to sleep: it starts afresh.
  void Suspended() override { Reset(); }
  void Waking() override { mGain.SetCurrentAndTarget(1.0f); }

  const TAttackReleaseFollower& Follower() const { return mFollower; }
  const TRampable<float>& GainRamp() const { return mGain; }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void SetLookAhead();
  // The gains of up to kChunk frames into mGains.
  void ComputeGains(const float* left, const float* right, int32_t frames, float threshold);

  static constexpr int32_t kChunk = 256;

  TCompressorDevice* mpModel;
  float mThreshold = 0.0f;
  float mRatio = 1.0f;
  float mAttack = 1.0f;
  float mRelease = 10.0f;
  float mMakeup = 1.0f;
  TRampable<float> mGain;
  TLookAheadStage mStage;
  TAttackReleaseFollower mFollower;
  float mGains[kChunk] = {};
};

}  // namespace velmora
