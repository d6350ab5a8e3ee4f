#pragma once

#include "model/devices/FilterDevice.h"

namespace velmora {

// The hold rate on a logarithmic scale: 0 .. 1 shows 20 Hz .. 22050 Hz.
class TLof2RateValueConverter : public TValueConverter<float> {
 public:
  TLof2RateValueConverter();

  // The fraction of 22050 Hz a value holds at, at least 20 Hz's.
  static double RateFraction(float value);

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// "LofiMat 2": a sample-and-hold with a fractional period, a quantiser, a
// random gain per held sample and an optional blend of the live input.
class TLofi2Device : public TEffectDevice {
 public:
  TLofi2Device();
  ~TLofi2Device() override;

  static TString ClassDisplayName();
  static TString ClassFamilyName();

  // 1 .. 16 bits, fractions allowed.
  TPtr<TFilterDeviceParameter> mpBits;
  TPtr<TFilterDeviceParameter> mpRate;
  TPtr<TFilterDeviceParameter> mpNoise;
  TPtr<TFilterDeviceParameter> mpWetOut;
  TPtr<TFilterDeviceParameter> mpDryOut;
  // "Smooth".
  TPtr<TFilterDeviceParameter> mpInterpolate;
};

}  // namespace velmora
