/*
 * Translates the two filter controls between their stored values and the text shown to the user,
 * and chooses names and units by filter type. One table row per type supplies both parameter names
 * and the kind of cutoff text, from which FilterBank2CutoffConverter creates a converter. The two
 * frequency converters defined here first map a value onto the 0..127 control scale, then apply
 * their curve, and undo those steps in reverse order when reading text.
 */
#include "dsp/library/filters/FilterBank2Texts.h"

#include <cmath>

#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

constexpr TRange<float> kFilterBank2ControlRange{0.0f, 127.0f};

// The typed number of a frequency text, after the prefix; the unit after
// it is ignored.
bool ReadFilterBank2Frequency(const TString& prefix, const TString& text, float& number) {
  // Works on a copy because removing the prefix changes the string.
  TString copy = text;
  if (!prefix.IsEmpty()) copy.RemoveFirstNoCase(prefix);
  return StringToFloat(number, copy, TString(u"%f"));
}

enum class TFilterBank2CutoffText { kPercent, kTwoPole, kCutoff, kBell, kDistortion };

struct TFilterBank2Controls {
  TFilterBank2CutoffText mCutoffText;
  const char* mCutoffName;
  const char* mResonanceName;
};

// Rows are in filter type order, 0 to 20. Type 5 shows "(void)" because its filter step ignores
// resonance. Type 15 is an equaliser but takes its frequency from the coefficient tables, so it
// uses kCutoff and not the straight-line kBell.
constexpr TFilterBank2Controls kFilterBank2Controls[21] = {
    {TFilterBank2CutoffText::kPercent, "Cutoff", "Resonance"},
    {TFilterBank2CutoffText::kTwoPole, "Cutoff", "Resonance"},
    {TFilterBank2CutoffText::kTwoPole, "Cutoff", "Resonance"},
    {TFilterBank2CutoffText::kCutoff, "Cutoff", "Resonance"},
    {TFilterBank2CutoffText::kCutoff, "Cutoff", "Resonance"},
    {TFilterBank2CutoffText::kPercent, "Cutoff", "(void)"},
    {TFilterBank2CutoffText::kTwoPole, "Cutoff", "Resonance"},
    {TFilterBank2CutoffText::kTwoPole, "Cutoff", "Resonance"},
    {TFilterBank2CutoffText::kCutoff, "Cutoff", "Resonance"},
    {TFilterBank2CutoffText::kCutoff, "Frequency", "Bandwidth"},
    {TFilterBank2CutoffText::kCutoff, "Frequency", "Bandwidth"},
    {TFilterBank2CutoffText::kBell, "Frequency", "Q"},
    {TFilterBank2CutoffText::kBell, "Frequency", "Q"},
    {TFilterBank2CutoffText::kBell, "Frequency", "Q"},
    {TFilterBank2CutoffText::kBell, "Frequency", "Q"},
    {TFilterBank2CutoffText::kCutoff, "Frequency", "Q"},
    {TFilterBank2CutoffText::kDistortion, "Cutoff", "Distortion"},
    {TFilterBank2CutoffText::kDistortion, "Cutoff", "Distortion"},
    {TFilterBank2CutoffText::kDistortion, "Cutoff", "Distortion"},
    {TFilterBank2CutoffText::kDistortion, "Cutoff", "Distortion"},
    {TFilterBank2CutoffText::kPercent, "Frequency", "Finetune"}};

// A type outside 0..20 gets row 0, with a percent cutoff and the plain names.
const TFilterBank2Controls& FilterBank2ControlsOf(int32_t type) {
  return kFilterBank2Controls[type >= 0 && type <= 20 ? type : 0];
}

}  // namespace

// The divisor is the number of hertz in one displayed unit, so 1000 agrees with the kHz unit. It
// must not be zero, since ToString divides by it.
TPowerCurveFrequencyConverter::TPowerCurveFrequencyConverter(float divisor)
    : TValueConverter<float>(kFilterBank2ControlRange, TString(u"kHz"), TString(), TString(u"%.3f"),
                             TString(u"%g")),
      mDivisor(divisor) {
  SetSteps(1.0f, 16.0f);
}

TString TPowerCurveFrequencyConverter::ToString(float value, const TRange<float>& range) const {
  const float x = ToDisplayValue(value, range);
  // The same curve as the filter's cutoff table, without its 1024 steps. Control value 63.5 gives
  // 0.5^1.7 x 18000 + 20 = 5560 Hz, shown as 5.560 with a divisor of 1000.
  const float hz = float(std::pow(double(x) / 127.0, 1.7) * 18000.0 + 20.0);
  TString text = mPrefix;
  text.Append(FloatToString(hz * (1.0f / mDivisor), mDisplayFormat));
  AppendUnit(text);
  return text;
}

bool TPowerCurveFrequencyConverter::FromString(float& value, const TString& text,
                                               const TRange<float>& range) const {
  float number = 0.0f;
  // On unreadable text the caller's value is left as it was.
  if (!ReadFilterBank2Frequency(mPrefix, text, number)) return false;
  const float z = (number * mDivisor - 20.0f) * (1.0f / 18000.0f);
  // The exponent is 1 / 1.7. Typing 5.56 with a divisor of 1000 gives z = 0.3078 and so 63.5
  // again. Frequencies of 20 Hz or less give 0, because powf of a negative base would be NaN.
  value = FromDisplayValue(z > 0.0f ? ::powf(z, 0.58823526f) * 127.0f : 0.0f, range);
  return true;
}

TBellShapedFrequencyConverter::TBellShapedFrequencyConverter()
    : TValueConverter<float>(kFilterBank2ControlRange, TString(u"kHz"), TString(), TString(u"%.3f"),
                             TString(u"%g")) {
  SetSteps(1.0f, 16.0f);
}

TString TBellShapedFrequencyConverter::ToString(float value, const TRange<float>& range) const {
  const float x = ToDisplayValue(value, range);
  TString text = mPrefix;
  // The line the bell equalisers use at 44100 Hz: 0 shows 0.320 and 127 shows 16.532.
  text.Append(FloatToString((x * 127.65625f + 320.0f) / 1000.0f, mDisplayFormat));
  AppendUnit(text);
  return text;
}

bool TBellShapedFrequencyConverter::FromString(float& value, const TString& text,
                                               const TRange<float>& range) const {
  float number = 0.0f;
  if (!ReadFilterBank2Frequency(mPrefix, text, number)) return false;
  // The factor is 1 / 127.65625, so 6.703 gives 6383 x 0.007833538 = 50.0. The number is taken as
  // kHz whatever unit was typed.
  value = FromDisplayValue((number * 1000.0f - 320.0f) * 0.007833538f, range);
  return true;
}

// Each call creates a new converter. The percent types 0, 5 and 20 leave the switch and share the
// resonance converter's format.
TPtr<TValueConverter<float>> FilterBank2CutoffConverter(int32_t type) {
  switch (FilterBank2ControlsOf(type).mCutoffText) {
    case TFilterBank2CutoffText::kTwoPole:
      return TPtr<TValueConverter<float>>(new TTwoPoleCutoffValueConverter());
    case TFilterBank2CutoffText::kCutoff:
      return TPtr<TValueConverter<float>>(new TCutoffValueConverter());
    case TFilterBank2CutoffText::kBell:
      return TPtr<TValueConverter<float>>(new TBellShapedFrequencyConverter());
    case TFilterBank2CutoffText::kDistortion:
      return TPtr<TValueConverter<float>>(new TCompDistFrequencyConverter());
    case TFilterBank2CutoffText::kPercent: break;
  }
  return FilterBank2ResonanceConverter();
}

TPtr<TValueConverter<float>> FilterBank2ResonanceConverter() {
  // The range here is the display scale, so the control reads 0 to 100 % for every type, even
  // where the parameter is called Q or Bandwidth.
  return TPtr<TValueConverter<float>>(new TValueConverter<float>(
      TRange<float>{0.0f, 100.0f}, TString(u"%"), TString(), TString(u"%.3f"), TString(u"%g")));
}

TString FilterBank2CutoffParameterName(int32_t type) {
  return TString(FilterBank2ControlsOf(type).mCutoffName);
}

TString FilterBank2ResonanceParameterName(int32_t type) {
  return TString(FilterBank2ControlsOf(type).mResonanceName);
}

float SideChainCutoffFromValue(float value) {
  // The result is in hertz, 20 at 0 and 18020 at 127. The value must not be negative, since pow
  // with a fractional exponent would return NaN.
  return float(std::pow(double(value) / 127.0, 1.7) * 18000.0 + 20.0);
}

}  // namespace velmora
