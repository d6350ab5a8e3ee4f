#pragma once

#include "dsp/library/Oscillators.h"
#include "dsp/library/Rampable.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TRingMod2Device;

// The audio side of "RingMod 2": both channels times one carrier (two
// oscillators in step), whose frequency glides to the note's. The glide
// goes on while the device sleeps and is only cut short when playback
// starts.
class TRingMod2DspDevice : public TDspDevice {
 public:
  explicit TRingMod2DspDevice(TRingMod2Device* device);
  ~TRingMod2DspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessIdle(float* left, float* right, int32_t frames) override;
  // While the frequency glides.
  bool WantsIdleProcessing() const override;
  void SampleRateChanged(int32_t rate) override;

  // Hz.
  TRampable<float> mFrequency;
  TRampable<float> mDryWet;
  TPolyBlepOscillator mLeftOscillator;
  TPolyBlepOscillator mRightOscillator;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void UpdateFrequency();

  TRingMod2Device* mpModel;
  int32_t mNote = 48;
  float mTranspose = 0.0f;
};

}  // namespace velmora
