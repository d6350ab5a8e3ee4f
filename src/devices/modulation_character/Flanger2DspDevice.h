#pragma once

#include "devices/modulation_character/LfoDspDevice.h"

namespace velmora {

class TFlanger2Device;

// The audio side of "Flanger 2". The lines take the input scaled by the
// amount and read it back between B and B + 2 A samples behind, A the
// amplitude at the device's rate, B the base delay plus two samples; the
// filter shapes the wet signal, which is added to the whole dry signal.
class TFlanger2DspDevice : public TLfoDspDevice {
 public:
  explicit TFlanger2DspDevice(TFlanger2Device* device);
  ~TFlanger2DspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;

  TRampable<float> mAmount;
  // Samples at 44.1 kHz.
  TRampable<float> mAmplitude;
  TRampable<float> mFeedback;
  // Milliseconds.
  TRampable<float> mDelay;
  TDelayLineFilter mFilter;
  TModulatedDelayLine mLeftLine;
  TModulatedDelayLine mRightLine;

 protected:
  // The swing against its largest value.
  float LfoPositionScale() const override { return mAmplitude.mTarget * 0.0125f; }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);

  TFlanger2Device* mpModel;
};

}  // namespace velmora
