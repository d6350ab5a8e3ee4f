#pragma once

#include "foundation/text/ValueConverter.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// The colour's corner, 500 + 2500 x Hz, or "Off" at 0; "off" in any case
// reads as 0, a number of hertz back to 0 .. 1 (not clamped).
class TOstrelverbColorConverter : public TValueConverter<float> {
 public:
  TOstrelverbColorConverter();

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// "mpReverb 2": a decay, pre-delay, low shelf, colour, width, pan and dry
// and wet reverb on the second reverb core.
class TReverb3Device : public TEffectDevice {
 public:
  TReverb3Device();
  ~TReverb3Device() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // 1 .. 99 tenths of a second; the core hears whole numbers only, as for
  // the pre-delay and the low cut.
  TPtr<TFilterDeviceParameter> mpReverbTime;
  TPtr<TFilterDeviceParameter> mpPreDelay;
  TPtr<TFilterDeviceParameter> mpLPFilter;
  TPtr<TFilterDeviceParameter> mpLPGain;
  TPtr<TFilterDeviceParameter> mpColor;
  TPtr<TFilterDeviceParameter> mpWidth;
  TPtr<TFilterDeviceParameter> mpPan;
  TPtr<TFilterDeviceParameter> mpWetMix;
  TPtr<TFilterDeviceParameter> mpDryMix;
};

}  // namespace velmora
