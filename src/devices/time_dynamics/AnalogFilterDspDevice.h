#pragma once

#include "devices/time_dynamics/FilterFrameDspDevice.h"
#include "dsp/library/filters/VAFilters.h"

namespace velmora {

class TAnalogFilterDevice;

// The audio side of "Analog Filter": the filter of the chosen model in the
// oversampled frame. A model switch keeps the state of the filter it
// switches to.
class TAnalogFilterDspDevice : public TOversampledFilterDspDevice {
 public:
  explicit TAnalogFilterDspDevice(TAnalogFilterDevice* device);
  ~TAnalogFilterDspDevice() override;

  void Reset() override;

  int32_t mModel = 0;
  int32_t mType = 0;
  TVAKorg35Filter mK35;
  TVAMoogLadderFilter mLadder;
  TVARolandDiodeFilter mDiode;

 protected:
  void UpdateRampSteps() override;
  void RunFilter(float cutoff, float resonance, float drive, double rate, float* left, float* right,
                 int32_t frames) override;

 private:
  void OnChanged(TObservable* sender, TNotificationKind kind);

  TAnalogFilterDevice* mpModel;
};

}  // namespace velmora
