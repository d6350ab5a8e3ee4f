#pragma once

#include "dsp/library/Reverbs.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TReverb2Device;

// The audio side of "mpReverb": a reverb core per channel, the right one
// on the detuned delay set. Changes take effect at the next sample.
class TReverb2DspDevice : public TDspDevice {
 public:
  explicit TReverb2DspDevice(TReverb2Device* device);
  ~TReverb2DspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  // Clears every line of both cores.
  void Reset() override;
  void SampleRateChanged(int32_t rate) override;

  TPtr<TOstrelVerb> mpLeft;
  TPtr<TOstrelVerb> mpRight;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnQualityChanged(TObservable* sender, TNotificationKind kind);

  TReverb2Device* mpModel;
};

}  // namespace velmora
