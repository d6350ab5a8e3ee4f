#pragma once

#include "dsp/library/filters/MixerEqCore.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TMixerEqDevice;

// The audio side of "Mixer EQ": the mixer equaliser core on the left, the
// right or both channels. Values the model holds when the audio side is
// made apply at once; later changes glide.
class TMixerEqDspDevice : public TDspDevice {
 public:
  explicit TMixerEqDspDevice(TMixerEqDevice* device);
  ~TMixerEqDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;

  TMixerEqCore& Core() { return mCore; }
  int32_t InputMode() const { return mInputMode; }

 private:
  void OnChanged(TObservable* sender, TNotificationKind kind);

  TMixerEqDevice* mpModel;
  TMixerEqCore mCore;
  int32_t mInputMode = 2;
};

}  // namespace velmora
