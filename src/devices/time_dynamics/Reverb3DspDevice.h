#pragma once

#include "dsp/library/Reverbs.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TReverb3Device;

// The audio side of "mpReverb 2": the parameters in the second reverb
// core's units, its gain ramps snapped on playback start and on waking.
class TReverb3DspDevice : public TDspDevice {
 public:
  explicit TReverb3DspDevice(TReverb3Device* device);
  ~TReverb3DspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;

  TOstrelVerb2& Core() { return *mpReverb; }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);

  TReverb3Device* mpModel;
  TPtr<TOstrelVerb2> mpReverb;
};

}  // namespace velmora
