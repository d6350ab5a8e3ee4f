#pragma once

#include "dsp/library/DcBlocker.h"
#include "dsp/library/Rampable.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TDcOffsetDevice;

// The audio side of "DC Offset": adds the gliding offset to both channels,
// or in auto mode runs the DC blocker instead and leaves the offset ramp
// where it is.
class TDcOffsetDspDevice : public TDspDevice {
 public:
  explicit TDcOffsetDspDevice(TDcOffsetDevice* device);
  ~TDcOffsetDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void SampleRateChanged(int32_t rate) override;
  void Reset() override;

  TRampable<float> mOffset;
  bool mAuto = false;
  TDcBlocker mDcBlocker;

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);

  TDcOffsetDevice* mpModel;
};

}  // namespace velmora
