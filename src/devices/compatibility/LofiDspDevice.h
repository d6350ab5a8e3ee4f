#pragma once

#include <cstdint>

#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TLofiDevice;

// The hold period in frames of a "Quality" at a rate: (rate / 44100) /
// quality rounded half away from zero, at least 1; a quality of 0 or less
// holds (all but) forever.
double LofiHoldPeriod(float quality, int32_t sampleRate);

// The audio side of "LofiMat". Its hold grid runs on, at the same pace,
// while the device is bypassed or asleep.
class TLofiDspDevice : public TDspDevice {
 public:
  explicit TLofiDspDevice(TLofiDevice* device);
  ~TLofiDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  void ProcessIdle(float* left, float* right, int32_t frames) override;
  void GenerateBypassed(int32_t frames) override;
  void GenerateIdle(int32_t frames) override;
  bool WantsBypassedProcessing() const override { return true; }
  bool WantsIdleProcessing() const override { return true; }
  void SampleRateChanged(int32_t rate) override;
  // Clears the held values only.
  void Reset() override;
  // The first frame after the start begins a new hold.
  void PlaybackStarted(double position) override;

  bool mSmooth = false;
  float mWet = 1.0f;
  float mDry = 0.0f;
  float mNoise = 0.0f;
  float mQuality = 0.5f;
  // 2^(16 - bits).
  float mQuantum = 256.0f;
  double mPeriod = 1.0;
  double mCounter = 0.0;
  float mHeldLeft = 0.0f;
  float mHeldRight = 0.0f;
  float mNoiseLeft = 0.0f;
  float mNoiseRight = 0.0f;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  // Moves the hold grid on by frames that are not processed.
  void SkipFrames(int32_t frames);

  TLofiDevice* mpModel;
};

}  // namespace velmora
