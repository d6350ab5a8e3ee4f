#pragma once

#include "devices/modulation_character/LfoDspDevice.h"

namespace velmora {

class TChorus2Device;

// The audio side of "Chorus 2". Each channel's delay line is read between
// B and B + 2 D samples behind, B the base delay plus two samples (so the
// interpolation reads only written samples), D the depth's swing of up to
// 256 samples at 44.1 kHz; the filter shapes only what enters the lines.
class TChorus2DspDevice : public TLfoDspDevice {
 public:
  explicit TChorus2DspDevice(TChorus2Device* device);
  ~TChorus2DspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;

  TRampable<float> mDepth;
  TRampable<float> mFeedback;
  // Milliseconds.
  TRampable<float> mDelay;
  TRampable<float> mDryWet;
  TDelayLineFilter mFilter;
  TModulatedDelayLine mLeftLine;
  TModulatedDelayLine mRightLine;
  // Samples of swing per unit of depth and LFO.
  double mDepthScale = 0.0;

 protected:
  float LfoPositionScale() const override { return mDepth.mTarget; }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);

  TChorus2Device* mpModel;
};

}  // namespace velmora
