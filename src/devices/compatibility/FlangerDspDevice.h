#pragma once

#include <cstdint>

#include "dsp/library/DelayLines.h"
#include "dsp/library/Oscillators.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/filters/FilterBank2.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TFlangerDevice;

// The frames a flanger line asks for at a rate: 100 ms and 84 more (4494
// at 44.1 kHz, which the line rounds up to 8192).
int32_t FlangerLineFrames(int32_t sampleRate);

// The audio side of "Flanger".
class TFlangerDspDevice : public TDspDevice {
 public:
  explicit TFlangerDspDevice(TFlangerDevice* device);
  ~TFlangerDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void Reset() override;
  void SampleRateChanged(int32_t rate) override;
  // Both sines from the rate, the phase and the accumulated phase.
  void RestartLfos();

  // Amount, amplitude (in delay frames: 500 times the value), feedback
  // (-0.999 .. 0.999) and delay (ms).
  TRampable<float> mAmount;
  TRampable<float> mAmplitude;
  TRampable<float> mFeedback;
  TRampable<float> mDelay;
  float mRate = 1.0f;
  float mPhase = 0.0f;
  float mAccumulator = 0.0f;
  float mCutoff = 127.0f;
  float mResonance = 0.0f;
  TChorusLfo mLeftLfo;
  TChorusLfo mRightLfo;
  TModulatedDelayLine mLeftLine;
  TModulatedDelayLine mRightLine;
  TFilterBank2 mLeftFilter;
  TFilterBank2 mRightFilter;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);

  TFlangerDevice* mpModel;
};

}  // namespace velmora
