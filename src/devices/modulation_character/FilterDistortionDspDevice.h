#pragma once

#include "devices/modulation_character/OversampledDspDevice.h"
#include "dsp/library/Rampable.h"

namespace velmora {

class TFilterDistortionDevice;

// The audio side of "Scream Filter": two one-pole stages with feedback
// for resonance, the power curve of the rectified output and a DC blocker,
// per sample in double at the processing rate.
class TFilterDistortionDspDevice : public TOversampledDspDevice {
 public:
  explicit TFilterDistortionDspDevice(TFilterDistortionDevice* device);
  ~TFilterDistortionDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessIdle(float* left, float* right, int32_t frames) override;
  // While a glide goes on.
  bool WantsIdleProcessing() const override;
  void Reset() override;

  int32_t FilterType() const { return mFilterType; }
  // The DC blocker's pole at the processing rate.
  double DcPole() const;

  TRampable<float> mCutoff;
  TRampable<float> mDrive;
  TRampable<float> mResonance;

 private:
  struct TCoefficients {
    double mG = 0.0;
    double mFeedback = 0.0;
    double mPower = 1.0;
  };

  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnOversampleChanged(TObservable* sender, TNotificationKind kind);
  bool RampsSettled(float factor) const;
  TCoefficients Coefficients(float cutoff, float drive, float resonance) const;
  void ProcessHigh(float* left, float* right, int32_t samples);

  TFilterDistortionDevice* mpModel;
  int32_t mFilterType = 0;
  float mInertia = 1.0f / 64.0f;
  // s1, s2 of each channel.
  double mFilterState[2][2] = {};
  // The DC blocker's previous output and input of each channel.
  double mDcState[2][2] = {};
};

}  // namespace velmora
