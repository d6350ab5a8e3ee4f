#pragma once

#include "devices/time_dynamics/DynamicsMeters.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// "Bus Compressor": a feed-forward RMS detector and a feedback peak
// detector side by side, both in dB with a soft knee; the deeper of their
// reductions, squared, goes on both channels after 1 ms of look-ahead.
class TBusCompressorDevice : public TEffectDevice, public TDynamicsMeterModel {
 public:
  TBusCompressorDevice();
  ~TBusCompressorDevice() override;

  static TString ClassDisplayName();
  static TString ShortName();

  // dB.
  TPtr<TFilterDeviceParameter> mpThreshold;
  // Ratio, attack and release are 0 .. 1, mapped by their converters.
  TPtr<TFilterDeviceParameter> mpRatio;
  TPtr<TFilterDeviceParameter> mpAttack;
  TPtr<TFilterDeviceParameter> mpRelease;
  // dB.
  TPtr<TFilterDeviceParameter> mpMakeUp;
  TPtr<TFilterDeviceParameter> mpKnee;
};

// A 0 .. 1 ratio value shown as the ratio 1 / (1 - 0.95 x): 1.000 :1 to
// 20.000 :1.
class TBusCompressorRatioConverter : public TValueConverter<float> {
 public:
  TBusCompressorRatioConverter();

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// A 0 .. 1 time value shown on a square law from lo to hi ms; typed times
// at or below lo read as the range's minimum.
class TBusCompressorMsConverter : public TValueConverter<float> {
 public:
  TBusCompressorMsConverter(float lo, float hi);

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

}  // namespace velmora
