#pragma once

#include "dsp/library/Rampable.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TLofi2Device;

// The audio side of "LofiMat 2". The hold phase runs on while the device
// sleeps or is bypassed, so the held rhythm never restarts mid-song.
class TLofi2DspDevice : public TDspDevice {
 public:
  explicit TLofi2DspDevice(TLofi2Device* device);
  ~TLofi2DspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override;
  void ProcessIdle(float* left, float* right, int32_t frames) override;
  bool WantsBypassedProcessing() const override { return true; }
  bool WantsIdleProcessing() const override { return true; }
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;
  // The first frame of playback takes a new hold.
  void PlaybackStarted(double position) override;

  double HoldPeriod() const { return mPeriod; }
  double Phase() const { return mPhase; }
  float QuantiserStep() const { return mStep; }

  TRampable<float> mWet;
  TRampable<float> mDry;
  TRampable<float> mNoise;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void UpdatePeriod();
  bool RampsSettled(float factor) const;
  void AdvanceRamps(float factor);

  TLofi2Device* mpModel;
  bool mSmooth = false;
  float mRate = 0.0f;
  float mStep = 128.0f;
  double mPhase = 0.0;
  double mPeriod = 1.0;
  float mHeld[2] = {};
  float mNoiseValue[2] = {};
};

}  // namespace velmora
