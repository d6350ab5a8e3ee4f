#pragma once

#include "devices/time_dynamics/DynamicsMeters.h"
#include "dsp/library/DelayLines.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TGate2Device;

// The audio side of "Gate 2": each channel's gain envelope opens while
// its (filtered) detector sample lies beyond the threshold, holds, then
// closes towards the floor; the audio is delayed by 1 ms so that the gate
// opens before the sound arrives.
class TGate2DspDevice : public TDspDevice {
 public:
  explicit TGate2DspDevice(TGate2Device* device);
  ~TGate2DspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  int32_t Latency() const override { return mLeftLine.Lag(); }
  bool WantsBypassedProcessing() const override { return true; }
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;
  void Suspended() override { Reset(); }

  float AttackCoefficient() const { return mAttackCoefficient; }
  float ReleaseCoefficient() const { return mReleaseCoefficient; }
  int32_t HoldLength() const { return mHoldLength; }
  bool FiltersInUse() const { return mFiltersInUse; }
  float Envelope(int channel) const { return mEnvelope[channel]; }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnListenChanged(TObservable* sender, TNotificationKind kind);
  void DesignFilters();
  void UpdateCoefficients();
  void ProcessChunk(float* left, float* right, int32_t frames);
  void ListenChunk(float* left, float* right, int32_t frames);

  static constexpr int32_t kChunk = 256;

  TGate2Device* mpModel;
  // Linear, 1.0 at full scale.
  float mThreshold = 1.0f;
  float mFloor = 1.0f;
  int32_t mType = 0;
  int32_t mMixMode = 1;
  bool mListen = false;
  float mAttackTime = 1.0f;
  float mReleaseTime = 100.0f;
  float mHoldTime = 20.0f;
  float mAttackCoefficient = 0.0f;
  float mReleaseCoefficient = 0.0f;
  int32_t mHoldLength = 0;
  float mEnvelope[2] = {0.25f, 0.25f};
  int32_t mHoldCounter[2] = {};
  float mHighPassFrequency = 20.0f;
  float mLowPassFrequency = 18020.0f;
  bool mFiltersInUse = false;
  TRbjBiquad mHighPass;
  TRbjBiquad mLowPass;
  TDelayCompensationLine mLeftLine;
  TDelayCompensationLine mRightLine;
  TStereoMeterLevels mInputMeter;
  // The mono detector signal.
  float mMix[kChunk] = {};
  float mGains[2][kChunk] = {};
};

}  // namespace velmora
