#pragma once

#include "dsp/library/Rampable.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TCombDevice;

// The comb's delay in frames for a Frequency value at a rate, held to the
// ring; and its loop gain for a Frequency and a feedback ramp value.
float CombDelayFrames(float frequency, int32_t sampleRate);
float CombLoopGain(float frequency, float feedback);
// The glide step of the frequency and feedback for an Inertia value.
float CombInertiaStep(float inertia);

// The audio side of "Comb Filter": a feedback comb per channel read with
// cubic interpolation at a fractional delay.
class TCombDspDevice : public TDspDevice {
 public:
  static constexpr int32_t kRingSize = 16384;
  static constexpr int32_t kRingMask = kRingSize - 1;

  explicit TCombDspDevice(TCombDevice* device);
  ~TCombDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  // Rings cleared; the previous delay stays.
  void Reset() override;
  // Frequency and feedback glide on while the device sleeps.
  bool WantsIdleProcessing() const override { return !GlidesSettled(); }
  void ProcessIdle(float* left, float* right, int32_t frames) override;

  bool GlidesSettled() const;

  TRampable<float> mFrequency;
  TRampable<float> mFeedback;
  TRampable<float> mWet;
  TRampable<float> mDry;
  int32_t mWriteIndex = 0;
  float mPreviousDelay = 0.0f;
  alignas(16) float mLeftRing[kRingSize] = {};
  alignas(16) float mRightRing[kRingSize] = {};

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  // The delay reached becomes the next block's start; a ringing comb keeps
  // the device running.
  void FinishBlock(float delay, float leftSum, float rightSum);

  TCombDevice* mpModel;
};

}  // namespace velmora
