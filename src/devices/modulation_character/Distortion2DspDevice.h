#pragma once

#include "devices/modulation_character/OversampledDspDevice.h"
#include "dsp/library/DcBlocker.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/filters/BiquadFilters.h"

namespace velmora {

class TDistortion2Device;

// The audio side of "Distortion 2": per sample a shaping curve, the tone
// shelf in direct form I and the wet and dry mix, all at the oversampled
// rate when oversampling is on.
class TDistortion2DspDevice : public TOversampledDspDevice {
 public:
  explicit TDistortion2DspDevice(TDistortion2Device* device);
  ~TDistortion2DspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;

  int32_t ShapeType() const { return mShapeType; }
  const TRbjBiquad& ToneFilter() const { return mToneFilter; }

  TRampable<float> mDrive;
  TRampable<float> mWet;
  TRampable<float> mDry;

 private:
  // What a drive value makes of the current curve.
  struct TShapeConstants {
    int32_t mRazorDivisor = 1;
    double mRazorInverse = 1.0;
    float mA = 0.0f;
    float mB = 0.0f;
    float mC = 0.0f;
    // The curve's output gain.
    float mGain = 1.0f;
  };

  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnOversampleChanged(TObservable* sender, TNotificationKind kind);
  void Redesign();
  TShapeConstants ShapeConstants(float drive) const;
  template <int kShape>
  double Shape(int32_t channel, float x, const TShapeConstants& constants);
  void ProcessHigh(float* left, float* right, int32_t samples);
  template <int kShape>
  void ProcessShaped(float* left, float* right, int32_t samples);

  TDistortion2Device* mpModel;
  int32_t mShapeType = 0;
  float mTone = 0.5f;
  TDcBlocker mDcBlocker;
  TRbjBiquad mToneFilter;
  // x1, x2, y1, y2 of each channel.
  double mToneState[2][4] = {};
};

}  // namespace velmora
