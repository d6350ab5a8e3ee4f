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

// What the sample and track mixers share: their largest volume, +3 dB as a
// linear gain (1.4125375), and the settings of their panning and volume
// parameters (the pan converter; the decibel converter over silence to the
// largest volume).
float MixerMaximumVolume();
TFilterDeviceParameter* NewMixerPanning(const TString& name, int flags);
TFilterDeviceParameter* SetUpMixerVolume(TFilterDeviceParameter* volume, int flags);

}  // namespace velmora
