#pragma once

#include "dsp/library/filters/FilterBank2.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TShaperDevice;

// One channel of the Shaper: the level follower, its smoothing filter and
// the shaping of one sample, in single precision.
struct TShaperChannel {
  float mLevel = 8384.0f;
  TFilterBank2 mSmoothing;
};

// The audio side of "Shaper". Times count samples at any rate.
class TShaperDspDevice : public TDspDevice {
 public:
  explicit TShaperDspDevice(TShaperDevice* device);
  ~TShaperDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  // Both followers back to 8384, both smoothing filters cleared.
  void Reset() override;
  void SampleRateChanged(int32_t rate) override;

  int32_t mThreshold = 8384;
  int32_t mAttack = 1000;
  int32_t mRelease = 100000;
  float mRatio = 3.0f;
  float mGain = 1.3f;
  TShaperChannel mChannels[2];

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  float ShapeSample(TShaperChannel& channel, float x) const;

  TShaperDevice* mpModel;
};

}  // namespace velmora
