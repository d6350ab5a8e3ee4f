#pragma once

#include "dsp/library/Rampable.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TSampleMixerDevice;

// The mixer every sample effect chain starts with: its volume and panning
// act as the chain's first device, its post volume and panning after the
// chain's devices and delays. Changes always ramp.
class TPlayerSampleMixerDspDevice : public TDspDevice {
 public:
  explicit TPlayerSampleMixerDspDevice(TSampleMixerDevice* device);

  void Process(float* left, float* right, int32_t frames) override;
  // Final: a silent chain of mixers may sleep without walking its gates.
  bool WantsIdleProcessing() const final { return false; }
  bool NeverWantsIdleProcessing() const final { return true; }
  void ProcessVolumePanning(float* left, float* right, int32_t frames);

  TRampable<float> mVolume;
  TPanRampable<float> mPanning;
  TRampable<float> mPostVolume;
  TPanRampable<float> mPostPanning;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void ApplyParameter(TFilterDeviceParameter* parameter, bool ramp);

  TSampleMixerDevice* mpMixer;
};

// Installs the audio sides of the five mixer classes with the song's mixer
// factory; once per process, before chains are built.
void InstallMixerDspDevices();

}  // namespace velmora
