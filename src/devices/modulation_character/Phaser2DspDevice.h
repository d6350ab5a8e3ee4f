#pragma once

#include "devices/modulation_character/LfoDspDevice.h"

namespace velmora {

class TPhaser2Device;

// The audio side of "Phaser 2": per channel a chain of first-order
// all-passes (z^-1 - a) / (1 - a z^-1) fed back from its output, the break
// frequency swept between floor and ceiling by the LFO.
class TPhaser2DspDevice : public TLfoDspDevice {
 public:
  static constexpr int32_t kMaxStages = 36;

  explicit TPhaser2DspDevice(TPhaser2Device* device);
  ~TPhaser2DspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;

  int32_t Stages() const { return mStages; }
  // Floor and ceiling over half the sample rate; the ceiling as range
  // above the floor (negative sweeps down).
  double Floor() const { return mFloor; }
  double Range() const { return mRange; }

  TRampable<float> mFeedback;
  // The wet part, 0 .. 0.5.
  TRampable<float> mDepth;
  double mLeftStates[kMaxStages] = {};
  double mRightStates[kMaxStages] = {};

 protected:
  float LfoPositionScale() const override { return mDepth.mTarget * 2.0f; }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void SetStages(int32_t stages);
  void UpdateSweepRange();

  TPhaser2Device* mpModel;
  int32_t mFloorHz = 20;
  int32_t mCeilingHz = 20000;
  int32_t mStages = 6;
  double mFloor = 0.0;
  double mRange = 0.0;
  double mLastLeft = 0.0;
  double mLastRight = 0.0;
};

}  // namespace velmora
