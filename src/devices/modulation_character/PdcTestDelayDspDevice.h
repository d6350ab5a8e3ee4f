#pragma once

#include "dsp/library/DelayLines.h"
#include "player/engine/devices/DspDevice.h"

namespace velmora {

class TPdcTestDelayDevice;

// The audio side of "PDC Test Delay": both channels through lines of the
// set delay, bypassed too, so that switching it off keeps the timing. A
// delay below one frame releases the lines.
class TPdcTestDelayDspDevice : public TDspDevice {
 public:
  explicit TPdcTestDelayDspDevice(TPdcTestDelayDevice* device);
  ~TPdcTestDelayDspDevice() override;

  void Process(float* left, float* right, int32_t frames) override;
  void ProcessBypassed(float* left, float* right, int32_t frames) override {
    Process(left, right, frames);
  }
  bool WantsBypassedProcessing() const override { return true; }
  int32_t Latency() const override { return mReport ? mFrames : 0; }
  void SampleRateChanged(int32_t rate) override {
    ReserveLines();
    Recompute();
  }
  void Reset() override;

  // True while the device delays at all.
  bool Delays() const { return mFrames > 0; }

 private:
  void OnParameterChanged(TObservable* sender, TNotificationKind kind);
  void ReserveLines();
  void Recompute();

  TPdcTestDelayDevice* mpModel;
  float mDelay = 0.0f;
  bool mReport = true;
  // The delay in whole frames.
  int32_t mFrames = 0;
  TDelayCompensationLine mLeftLine;
  TDelayCompensationLine mRightLine;
};

}  // namespace velmora
