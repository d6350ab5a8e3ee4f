#pragma once

#include "devices/modulation_character/LfoEffectDevice.h"

namespace velmora {

// "Flanger 2": the input, scaled by a signed amount, runs through a short
// modulated delay line per channel with feedback and a filter, and is
// added to the unchanged dry signal.
class TFlanger2Device : public TFilteredLfoEffectDevice {
 public:
  TFlanger2Device();
  ~TFlanger2Device() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  TPtr<TFilterDeviceParameter> mpAmount;
  TPtr<TFilterDeviceParameter> mpRate;
  // Half the delay swing in samples at 44.1 kHz, 0 .. 80.
  TPtr<TFilterDeviceParameter> mpAmplitude;
  // Saved as "FeedBack", as older songs spell it.
  TPtr<TFilterDeviceParameter> mpFeedBack;
  TPtr<TFilterDeviceParameter> mpDelay;
  TPtr<TFilterDeviceParameter> mpDephase;
  TPtr<TFilterDeviceParameter> mpReset;
};

}  // namespace velmora
