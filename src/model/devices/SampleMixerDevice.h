#pragma once

#include "model/devices/FilterDevice.h"

namespace velmora {

// The first device of every sample effect chain: the chain's volume and
// panning before its other devices and again after them. Its type name is
// "InstrumentVolPan"; it shows as "Mixer".
class TSampleMixerDevice : public TEffectDevice {
 public:
  TSampleMixerDevice();
  ~TSampleMixerDevice() override;

  TPtr<TFilterDeviceParameter> mpPanning;
  TPtr<TFilterDeviceParameter> mpVolume;
  TPtr<TFilterDeviceParameter> mpPostPanning;
  TPtr<TFilterDeviceParameter> mpPostVolume;
};

}  // namespace velmora
