/*
 * Translates effect parameter values to display text and back. The factory only configures a plain
 * converter, while the two subclasses put a curve between value and shown number: a square for the
 * chorus delay, an exponential for the ring modulator. Each FromString undoes the curve of its
 * ToString, so the two must change together, and it leaves the caller's value untouched when it
 * returns false.
 */
#include "devices/compatibility/ModulationConverters.h"

#include <cmath>

#include "foundation/text/ValueText.h"

namespace velmora {

TPtr<TValueConverter<float>> NewModulationConverter(const TRange<float>& displayRange,
                                                    const char16_t* unit,
                                                    const TString& displayFormat, float smallStep,
                                                    float largeStep) {
  TPtr<TValueConverter<float>> pConverter(new TValueConverter<float>(
      displayRange, TString(unit), TString(), displayFormat, FloatFormatString()));
  // The small step decides alone: if it is 0 or less, a given large step is ignored too.
  if (smallStep > 0.0f) {
    pConverter->SetSteps(smallStep, largeStep);
  }
  return pConverter;
}

TChorusDelayConverter::TChorusDelayConverter(const TRange<float>& displayRange, const TString& unit,
                                             const TString& prefix)
    : TValueConverter<float>(displayRange, unit, prefix, DefaultFloatDisplayFormat(),
                             FloatFormatString()) {}

TString TChorusDelayConverter::ToString(float value, const TRange<float>& /*range*/) const {
  // With a display range of 1 to 21, the value 0.5 shows as 1 + 0.25 * 20 = 6.00.
  const float shown =
      mDisplayRange.mMin + value * value * (mDisplayRange.mMax - mDisplayRange.mMin);
  TString text = mPrefix;
  text.Append(FloatToString(shown, TString(u"%.2f")));
  AppendUnit(text);
  return text;
}

bool TChorusDelayConverter::FromString(float& value, const TString& text,
                                       const TRange<float>& range) const {
  TString number = text;
  // The prefix stands before the number, so it has to go before the scan for a float.
  if (!mPrefix.IsEmpty()) {
    number.ReplaceFirst(mPrefix, TString());
  }
  float shown = 0.0f;
  if (ScanFormatted(number, TString(u"%f"), shown) != 1 || !std::isfinite(shown)) {
    return false;
  }
  const float width = mDisplayRange.mMax - mDisplayRange.mMin;
  // Undoes the square: 6 in a range of 1 to 21 gives sqrt(5 / 20) = 0.5. The two tests keep a
  // negative number out of the root and a zero width out of the division.
  value = shown > mDisplayRange.mMin && width > 0.0f
              ? std::sqrt((shown - mDisplayRange.mMin) / width)
              : range.mMin;
  return true;
}

namespace {

// 20000 - 1, which makes position 1 come out as fraction 1.
constexpr double kRingModSpan = 19999.0;

}  // namespace

double RingModFrequencyFraction(double position) {
  if (position == 0.0) {
    return 0.0;
  }
  // 10^(log10(20000) * x) is 20000^x. Position 0.5 gives about (141.42 - 1) / 19999 = 0.00702, or
  // roughly 155 Hz of 22050.
  return std::pow(10.0, std::log10(20000.0) * position) * (1.0 / kRingModSpan) -
         (1.0 / kRingModSpan);
}

double RingModFrequencyPosition(double fraction) {
  if (fraction == 0.0) {
    return 0.0;
  }
  // The logarithm is not finite for fractions of -1/19999 or less, so callers must check the
  // result.
  return std::log10((fraction + 1.0 / kRingModSpan) * kRingModSpan) / std::log10(20000.0);
}

TRingModCutoffConverter::TRingModCutoffConverter()
    : TValueConverter<float>(TRange<float>{0.0f, 22050.0f}, TString(u"Hz"), TString(),
                             TString(u"%.3f"), FloatFormatString()) {}

TString TRingModCutoffConverter::ToString(float value, const TRange<float>& range) const {
  const double fraction = RingModFrequencyFraction(double(value));
  const double width = double(range.mMax) - double(range.mMin);
  const double hertz = width != 0.0 ? (fraction - double(range.mMin)) * 22050.0 / width : 0.0;
  const char16_t* format = u"%.2f Hz";
  double shown = hertz;
  // The negated test also catches NaN. Position 0 therefore reads "0.10 Hz".
  if (!(hertz >= 0.1)) {
    shown = 0.1;
  } else if (hertz >= 10000.0) {
    format = u"%.0f Hz";
  } else if (hertz >= 1000.0) {
    format = u"%.1f Hz";
  }
  return DoubleToString(shown, TString(format));
}

bool TRingModCutoffConverter::FromString(float& value, const TString& text,
                                         const TRange<float>& range) const {
  float fraction = 0.0f;
  // The base class turns the typed Hz into a linear fraction, which the inverse curve then makes a
  // position.
  if (!TValueConverter<float>::FromString(fraction, text, range)) {
    return false;
  }
  const double position = RingModFrequencyPosition(double(fraction));
  if (!std::isfinite(position)) {
    return false;
  }
  value = float(position);
  return true;
}

}  // namespace velmora
