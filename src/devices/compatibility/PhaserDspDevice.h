#pragma once

#include <cstdint>

#include "dsp/library/Oscillators.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TPhaserDevice;

// The audio side of "Phaser". Values take effect as they arrive.
class TPhaserDspDevice : public TDspDevice {
 public:
  static constexpr int32_t kMaxStages = 24;

  explicit TPhaserDspDevice(TPhaserDevice* device);
  ~TPhaserDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void Reset() override;
  void SampleRateChanged(int32_t rate) override;
  // The sweep's base and span as fractions of half the rate, each at least
  // 0.0001.
  void SetSweepRange(int32_t low, int32_t high);
  // The new range and both sines at the accumulated phase.
  void RestartSweep();

  float mRate = 0.0f;
  float mPhase = 0.0f;
  float mFeedback = 0.0f;
  float mWetMix = 0.0f;
  int32_t mLow = 20;
  int32_t mHigh = 20000;
  int32_t mStages = 6;
  // Stage k's state at [k], 1 .. 24.
  float mLeftStages[kMaxStages + 1] = {};
  float mRightStages[kMaxStages + 1] = {};
  float mLeftLast = 0.0f;
  float mRightLast = 0.0f;
  float mAccumulator = 0.0f;
  float mSweepBase = 0.0f;
  float mSweepSpan = 0.0f;
  TChorusLfo mLeftLfo;
  TChorusLfo mRightLfo;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void SetStages(int32_t stages);

  TPhaserDevice* mpModel;
};

}  // namespace velmora
