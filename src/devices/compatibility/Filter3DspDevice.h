#pragma once

#include "dsp/library/Rampable.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "dsp/library/filters/ButterworthFilters.h"
#include "dsp/library/filters/FourPoleFilter.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TFilter3Device;

// The audio side of "Filter 3": the filter of the selected model, designed
// once per block while the frequency, Q and gain rest and once per chunk
// of eight frames while they glide.
class TFilter3DspDevice : public TDspDevice {
 public:
  static constexpr int32_t kChunkFrames = 8;

  explicit TFilter3DspDevice(TFilter3Device* device);
  ~TFilter3DspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  // While the ramps glide; suspended, they glide on without audio.
  bool WantsIdleProcessing() const override { return !RampsSettled(); }
  void ProcessIdle(float* left, float* right, int32_t frames) override;
  void Reset() override;
  void SampleRateChanged(int32_t rate) override;

  bool RampsSettled() const;

  int32_t mModel = 0;
  int32_t mType = 0;
  TRampable<float> mFrequency;
  TRampable<float> mGain;
  TLinearRampable<float> mQ;
  float mInertia = 1.0f / 128.0f;
  TRbjBiquad mRbj;
  TFourPoleFilter mFourPole;
  TButterworth4Filter mButterworth4;
  TButterworth8Filter mButterworth8;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnModelChanged(TObservable* sender, TNotificationKind kind);
  void AdvanceRamps();
  // Designs the current model's filter and runs it over the frames.
  void Run(double frequency, float q, float gain, float* left, float* right, int32_t frames);

  TFilter3Device* mpModel;
};

// 200 ms of frames, cut toward zero.
int32_t Filter3TailLength(int32_t sampleRate);

}  // namespace velmora
