#pragma once

#include "devices/time_dynamics/DynamicsMeters.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

// "Compressor": a look-ahead compressor and limiter on the mid signal's
// envelope, measured on a base-2 logarithmic level scale.
class TCompressorDevice : public TEffectDevice, public TDynamicsMeterModel {
 public:
  TCompressorDevice();
  ~TCompressorDevice() override;

  static TString ClassDisplayName();

  // Untagged: active flag (byte), a skipped byte, then Threshold, Ratio,
  // Attack, Release and Makeup, each applied as soon as it was read.
  void ReadLegacyChunk(TFile& file) override;

  // The base-2 logarithm of an amplitude in sample units: 0 is 1, 15 is
  // 32768.
  TPtr<TFilterDeviceParameter> mpLogThreshold;
  // 1 .. 16; 16 limits.
  TPtr<TFilterDeviceParameter> mpRatio;
  // Milliseconds.
  TPtr<TFilterDeviceParameter> mpAttack;
  TPtr<TFilterDeviceParameter> mpRelease;
  // A linear gain.
  TPtr<TFilterDeviceParameter> mpGain;
};

// The threshold's text: the base-2 level in dB below full scale ("-20.00
// dB"); typed dB of -200 or less read as minus infinity, which the
// parameter's range takes to its minimum.
class TCompressorThresholdValueConverter : public TValueConverter<float> {
 public:
  TCompressorThresholdValueConverter();

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

}  // namespace velmora
