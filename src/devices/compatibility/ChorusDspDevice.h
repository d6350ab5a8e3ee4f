#pragma once

#include <cstdint>

#include "dsp/library/DelayLines.h"
#include "dsp/library/Oscillators.h"
#include "dsp/library/Rampable.h"
#include "dsp/library/filters/FilterBank2.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TChorusDevice;

// The ring of a chorus channel at a rate: the longest delay (1000 ms) and
// three times the depth swing, before the ring rounds it up to a power of
// two (44875 frames at 44.1 kHz).
int32_t ChorusRingFrames(int32_t sampleRate);

// The audio side of "Chorus".
class TChorusDspDevice : public TDspDevice {
 public:
  explicit TChorusDspDevice(TChorusDevice* device);
  ~TChorusDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  // Clears rings and filters; ramps and oscillators keep going.
  void Reset() override;
  void SampleRateChanged(int32_t rate) override;

  // Hz, the right oscillator's offset and the oscillators' phase (radians).
  float mRate = 1.0f;
  float mPhaseOffset = 0.0f;
  float mOscillatorPhase = 0.0f;
  // Depth 0 .. 1, feedback -0.999 .. 0.999, delay in ms, dry/wet 0 .. 1,
  // the filter's resonance and frequency 0 .. 127.
  TRampable<float> mDepth;
  TRampable<float> mFeedback;
  TRampable<float> mDelay;
  TRampable<float> mDryWet;
  TRampable<float> mFilterResonance;
  TRampable<float> mFilterFrequency;
  // Frames of the full depth: 256 at 44.1 kHz.
  float mDepthScale = 0.0f;
  TChorusLfo mLeftLfo;
  TChorusLfo mRightLfo;
  TModulatedDelayLine mLeftLine;
  TModulatedDelayLine mRightLine;
  TFilterBank2 mLeftFilter;
  TFilterBank2 mRightFilter;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void SetupOscillators();

  TChorusDevice* mpModel;
};

}  // namespace velmora
