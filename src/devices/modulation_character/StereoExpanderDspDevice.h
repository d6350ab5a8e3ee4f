#pragma once

#include "dsp/library/Rampable.h"
#include "dsp/library/filters/BiquadFilters.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TStereoExpanderDevice;

// The audio side of "Stereo Expander": a width stage, then the surround
// stage that inverts the left channel above a crossover low-pass.
class TStereoExpanderDspDevice : public TDspDevice {
 public:
  explicit TStereoExpanderDspDevice(TStereoExpanderDevice* device);
  ~TStereoExpanderDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void Reset() override;

  TRampable<float> mWidth;
  TRampable<float> mSurround;
  int32_t mMonoMixMode = 2;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void OnMixModeChanged(TObservable* sender, TNotificationKind kind);

  TStereoExpanderDevice* mpModel;
  TTptFilter mSurroundFilter;
};

}  // namespace velmora
