#pragma once

#include "devices/modulation_character/LfoEffectDevice.h"

namespace velmora {

// A 0 .. 1 frequency on the curve (100^x - 1) / 99 over 0.02 .. 20 kHz.
class TFrequencyValueConverter : public TValueConverter<float> {
 public:
  TFrequencyValueConverter();

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// "Phaser 2": a chain of 1 to 36 first-order all-passes per channel with
// feedback, their break frequency swept between a floor and a ceiling by a
// sine LFO pair, mixed with the dry input.
class TPhaser2Device : public TLfoEffectDevice {
 public:
  TPhaser2Device();
  ~TPhaser2Device() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  TPtr<TFilterDeviceParameter> mpFloor;
  // Saved as "Ceilling", as older songs spell it.
  TPtr<TFilterDeviceParameter> mpCeilling;
  TPtr<TFilterDeviceParameter> mpRate;
  TPtr<TFilterDeviceParameter> mpFeedback;
  // The wet part, 0 .. 0.5.
  TPtr<TFilterDeviceParameter> mpDepth;
  TPtr<TFilterDeviceParameter> mpDephase;
  TPtr<TFilterDeviceParameter> mpReset;
  TPtr<TFilterDeviceParameter> mpStages;
};

}  // namespace velmora
