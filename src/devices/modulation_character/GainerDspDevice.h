#pragma once

#include "dsp/library/Rampable.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TGainerDevice;

// The audio side of "Gainer": gain, equal-power pan and per-channel phase
// inversion. Unity at the centre without inversion leaves the buffers
// untouched.
class TGainerDspDevice : public TDspDevice {
 public:
  explicit TGainerDspDevice(TGainerDevice* device);
  ~TGainerDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;

  TRampable<float> mGain;
  TPanRampable<float> mPan;
  float mLeftSign = 1.0f;
  float mRightSign = 1.0f;
  bool mSmooth = true;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnOptionChanged(TObservable* sender, TNotificationKind kind);

  TGainerDevice* mpModel;
};

}  // namespace velmora
