#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/ValueConverter.h"

namespace velmora {

// The names and text forms of filter bank 2's cutoff and resonance
// controls, whose meaning changes with the type (a cutoff, a centre
// frequency, a drive, a modulator frequency).

// kHz texts of a 0..127 control on the bank's power curve, (x / 127)^1.7 x
// 18000 + 20 Hz, divided down for the two-pole (3) and distortion (1.5)
// types. Typed kHz map back onto the curve; values above 127 are left to
// the parameter's range.
class TPowerCurveFrequencyConverter : public TValueConverter<float> {
 public:
  explicit TPowerCurveFrequencyConverter(float divisor);

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;

 private:
  float mDivisor;
};

class TTwoPoleCutoffValueConverter : public TPowerCurveFrequencyConverter {
 public:
  TTwoPoleCutoffValueConverter() : TPowerCurveFrequencyConverter(3000.0f) {}
};

class TCompDistFrequencyConverter : public TPowerCurveFrequencyConverter {
 public:
  TCompDistFrequencyConverter() : TPowerCurveFrequencyConverter(1500.0f) {}
};

class TCutoffValueConverter : public TPowerCurveFrequencyConverter {
 public:
  TCutoffValueConverter() : TPowerCurveFrequencyConverter(1000.0f) {}
};

// The bell equalisers' linear centre, x x 127.65625 + 320 Hz.
class TBellShapedFrequencyConverter : public TValueConverter<float> {
 public:
  TBellShapedFrequencyConverter();

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// Types outside 0..20 get what type 0 gets: a percentage, "Cutoff" and
// "Resonance".
TPtr<TValueConverter<float>> FilterBank2CutoffConverter(int32_t type);
TPtr<TValueConverter<float>> FilterBank2ResonanceConverter();
TString FilterBank2CutoffParameterName(int32_t type);
TString FilterBank2ResonanceParameterName(int32_t type);

// The side-chain filters' cutoff of a 0..127 control in Hz: 20 at 0,
// 18020 at 127.
float SideChainCutoffFromValue(float value);

}  // namespace velmora
