#pragma once

#include "devices/time_dynamics/ReverbImpl.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TReverbDevice;

// The audio side of "Reverb": forwards each parameter to its core at once
// (no ramps); the delays do not follow the sample rate.
class TReverbDspDevice : public TDspDevice {
 public:
  explicit TReverbDspDevice(TReverbDevice* device);
  ~TReverbDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void Reset() override;

  TReverbImpl& Core() { return *mpReverb; }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);

  TReverbDevice* mpModel;
  TPtr<TReverbImpl> mpReverb;
};

}  // namespace velmora
