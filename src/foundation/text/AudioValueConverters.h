#pragma once

#include "foundation/text/ValueConverter.h"

namespace velmora {

// Shows a linear gain in decibels ("-6.021 dB", "-INF dB") with steps that
// get finer towards 0 dB. A model value maps linearly to a gain between the
// gains of the display range's two ends.
class TVolumeValueConverter : public TValueConverter<float> {
 public:
  // Gains; a minimum of 0 shows as -INF.
  TVolumeValueConverter(float minimumGain, float maximumGain);

  // Shows one decimal instead of choosing by level.
  void UseOneDecimal() { mDecimals = 1; }

  float SmallStepFor(float value, const TRange<float>& range) const override;
  float SmallStepDownFor(float value, const TRange<float>& range) const override;
  float LargeStepFor(float value, const TRange<float>& range) const override;
  float LargeStepDownFor(float value, const TRange<float>& range) const override;

  TString ToString(float value, const TRange<float>& range) const override;
  // Any "INF" (any case) gives the model value 0; otherwise the number of
  // decibels before any unit.
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;

 private:
  float StepUp(float value, const TRange<float>& range, float stepDb) const;
  float StepDown(float value, const TRange<float>& range, float stepDb) const;

  // -1: chosen by level.
  int mDecimals = -1;
};

// Shows a panning position 0 (full left) .. 0.5 (centre) .. 1 (full right)
// as "50 L", "Center" and "50 R".
class TPanValueConverter : public TValueConverter<float> {
 public:
  TPanValueConverter();

  TString ToString(float value, const TRange<float>& range) const override;
  // "Center" or "0" give the centre, "20 R" 0.7, "20l" 0.3; a bare number
  // other than 0 fails. Not clamped.
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// Decibel step at a level: finer near 0 dB.
float VolumeStepDb(float levelDb);
// Five times VolumeStepDb.
float VolumeBigStepDb(float levelDb);

}  // namespace velmora
