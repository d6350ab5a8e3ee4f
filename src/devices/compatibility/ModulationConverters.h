#pragma once

#include "foundation/text/ValueConverter.h"

namespace velmora {

// The value converters of the compatibility modulation effects.

// A plain converter over a display range with a unit and a display format
// (the shared "%g" reads typed numbers); steps of 0 keep the defaults.
TPtr<TValueConverter<float>> NewModulationConverter(const TRange<float>& displayRange,
                                                    const char16_t* unit,
                                                    const TString& displayFormat,
                                                    float smallStep = 0.0f, float largeStep = 0.0f);

// The chorus delay: a value x (0 .. 1) shows as min + x^2 (max - min) of
// the display range, so that short delays get most of the knob.
class TChorusDelayConverter : public TValueConverter<float> {
 public:
  TChorusDelayConverter(const TRange<float>& displayRange, const TString& unit,
                        const TString& prefix);

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// The ring modulator's frequency position x (0 .. 1) as a fraction of
// 22050 Hz: (20000^x - 1) / 19999, 0 at 0 and 1 at 1.
double RingModFrequencyFraction(double position);
// Its inverse; 0 for 0.
double RingModFrequencyPosition(double fraction);

// Shows the ring modulator's frequency position in Hz and reads typed Hz
// back into a position.
class TRingModCutoffConverter : public TValueConverter<float> {
 public:
  TRingModCutoffConverter();

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

}  // namespace velmora
