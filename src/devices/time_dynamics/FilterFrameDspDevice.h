#pragma once

#include <cstdint>

#include "dsp/library/DelayLines.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/Ramps.h"
#include "dsp/library/fir/Oversamplers.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TOversampledFilterDevice;

// The audio side the analogue-model and the digital filter share: a
// cutoff ramp and two linear ramps glided by "Inertia", the oversampler
// with its latency, and the latency lines that delay the bypassed signal
// by as much. While a ramp moves the filter is set once per chunk of eight
// oversampled frames; settled, once per block.
class TOversampledFilterDspDevice : public TDspDevice {
 public:
  static constexpr int32_t kChunkFrames = 8;

  ~TOversampledFilterDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  // One step of each ramp per frame until they settle.
  void ProcessIdle(float* left, float* right, int32_t frames) override;
  int32_t Latency() const override { return mOversampler.Latency(); }
  bool WantsBypassedProcessing() const override { return Latency() > 0; }
  bool WantsIdleProcessing() const override { return !RampsSettled(); }
  void BlockSizeChanged(int32_t frames) override;

  bool RampsSettled() const;
  int32_t Factor() const { return mOversampler.Factor(); }

  // The normalised cutoff.
  TRampable<float> mCutoff;
  // Resonance and drive, or Q and ripple.
  TLinearRampable<float> mSecond;
  TLinearRampable<float> mThird;
  float mInertia = 1.0f / 128.0f;

 protected:
  explicit TOversampledFilterDspDevice(TOversampledFilterDevice* device);

  // Takes "Inertia" (as the glide coefficient) and recomputes the steps.
  void SetInertia(float value);
  // Switches the factor, sets up the latency lines, recomputes the steps and
  // tells the engine the latency changed.
  void SetOversamplingFactor(int32_t value);
  void ResetOversampler() { mOversampler.Reset(); }

  // The steps for the inertia and the factor.
  virtual void UpdateRampSteps() = 0;
  // Sets the current model's filter from the values and filters the frames
  // at the (oversampled) rate.
  virtual void RunFilter(float cutoff, float second, float third, double rate, float* left,
                         float* right, int32_t frames) = 0;

 private:
  void AdvanceRamps();

  TOversampler mOversampler;
  TDelayCompensationLine mLatencyLeft;
  TDelayCompensationLine mLatencyRight;
};

}  // namespace velmora
