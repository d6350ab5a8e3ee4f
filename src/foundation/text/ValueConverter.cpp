/*
 * Maps numbers between a caller's model range and the converter's own display range, and builds
 * text, typed input, step sizes and pixel positions on that mapping. Text output runs the value
 * through ToDisplayValue and then the formatting functions of ValueText; typed text takes the
 * reverse path and ends in FromDisplayValue. Both mappings are virtual, so an override of one also
 * changes the text functions that use it. Arithmetic that ends in FromDouble is done in double and
 * cut to T as the last step.
 */
#include "foundation/text/ValueConverter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

// Integer converters cut their results toward zero.
template <typename T>
T FromDouble(double x) {
  if constexpr (std::is_integral_v<T>) {
    // Casting NaN to an integer is undefined, and the clamp below would let it through.
    if (std::isnan(x)) return 0;
    // Clamped before the cast, since a double outside the int range must not be cast: -3.7 gives
    // -3 and 3e9 gives 2147483647.
    return (T)std::clamp(std::trunc(x), -2147483648.0, 2147483647.0);
  } else {
    return (T)x;
  }
}

}  // namespace

template <typename T>
TValueConverter<T>::TValueConverter(const TRange<T>& displayRange, const TString& unit,
                                    const TString& prefix, const TString& displayFormat,
                                    const TString& parseFormat)
    : mDisplayRange(displayRange),
      mUnit(unit),
      mPrefix(prefix),
      mDisplayFormat(displayFormat),
      mParseFormat(parseFormat) {
  // Integer converters start with fixed steps of 1 and 10; float steps are a hundredth and a tenth
  // of a base taken from the range. A range of -24..24 has base 24 and gives steps of 0.24 and
  // 2.4.
  if constexpr (std::is_integral_v<T>) {
    mSmallStep = 1;
    mLargeStep = 10;
  } else {
    // A range that spans zero steps by its positive half.
    double base = (displayRange.mMin < 0 && displayRange.mMax > 0)
                      ? (double)displayRange.mMax
                      : (double)displayRange.mMax - (double)displayRange.mMin;
    // Bases above 0.5 are rounded to a whole number, so 99.6 steps like 100. Smaller ones stay as
    // they are: rounding 0.3 would make both steps 0.
    if (base > 0.5) base = std::floor(base + 0.5);
    mSmallStep = (T)(base * 0.01);
    mLargeStep = (T)(base * 0.1);
  }
}

template <typename T>
void TValueConverter<T>::SetSteps(T smallStep, T largeStep) {
  mSmallStep = smallStep;
  mLargeStep = largeStep;
}

template <typename T>
void TValueConverter<T>::SetLargeStep(T largeStep) {
  mSmallStep = 1;
  mLargeStep = largeStep;
}

template <typename T>
void TValueConverter<T>::SetLogarithmicSteps(bool logarithmic) {
  mLogarithmicSteps = logarithmic ? 1 : 0;
}

template <typename T>
void TValueConverter<T>::SetDisplayRange(const TRange<T>& displayRange) {
  mDisplayRange = displayRange;
}

// Turns a step in display units into a step for the model range. Linear steps scale by the ratio
// of the widths: step 1 on a display of 0..100 is 0.01 in a model of 0..1.
template <typename T>
T TValueConverter<T>::StepFor(T step, T value, const TRange<T>& range) const {
  const double displayWidth = (double)mDisplayRange.mMax - (double)mDisplayRange.mMin;
  // A display range without width has no scale to divide by, so the step is 0.
  if (displayWidth == 0.0) return 0;
  const double modelWidth = (double)range.mMax - (double)range.mMin;
  if (!mLogarithmicSteps) {
    if (modelWidth == displayWidth) return step;
    return FromDouble<T>((double)step * modelWidth / displayWidth);
  }
  // The position of the value in its range, 0 at the minimum and 1 at the maximum. A range without
  // width counts as its minimum.
  const double e = modelWidth != 0.0 ? ((double)value - (double)range.mMin) / modelWidth : 0.0;
  // The curve gives 0 at the minimum, 9/99 or about 0.09 halfway, and 1 at the maximum.
  double factor = e == 0.0 ? 0.001 : (std::pow(10.0, 2.0 * e) - 1.0) / 99.0;
  // Written as a negated comparison so that a NaN factor also becomes 0.001, as does the negative
  // factor of a value below the minimum.
  if (!(factor >= 0.001)) factor = 0.001;
  return FromDouble<T>((double)step * factor);
}

template <typename T>
T TValueConverter<T>::SmallStepFor(T value, const TRange<T>& range) const {
  return StepFor(mSmallStep, value, range);
}

template <typename T>
T TValueConverter<T>::SmallStepDownFor(T value, const TRange<T>& range) const {
  // Goes through the virtual up step, so an override of that one alone also changes the way down.
  return SmallStepFor(value, range);
}

template <typename T>
T TValueConverter<T>::LargeStepFor(T value, const TRange<T>& range) const {
  return StepFor(mLargeStep, value, range);
}

template <typename T>
T TValueConverter<T>::LargeStepDownFor(T value, const TRange<T>& range) const {
  return LargeStepFor(value, range);
}

template <typename T>
TString TValueConverter<T>::ToString(T value, const TRange<T>& range) const {
  // The unit is chosen by this display value, not by the model value.
  const T displayValue = ToDisplayValue(value, range);
  TString text = mPrefix;
  if constexpr (std::is_integral_v<T>) {
    text.Append(IntToString(displayValue, mDisplayFormat));
  } else {
    text.Append(FloatToString(displayValue, mDisplayFormat));
  }
  AppendUnitFor(text, displayValue);
  return text;
}

template <typename T>
void TValueConverter<T>::AppendUnit(TString& text) const {
  if (!mUnit.IsEmpty()) {
    text.AppendChar(u' ');
    text.Append(mUnit);
  }
}

template <typename T>
void TValueConverter<T>::AppendUnitFor(TString& text, T displayValue) const {
  // The test for an empty unit also keeps the SubString below from being asked for a length of -1.
  if (!mSingularUnitAtOne || displayValue != T(1) || mUnit.IsEmpty()) {
    AppendUnit(text);
    return;
  }
  text.AppendChar(u' ');
  text.Append(mUnit.SubString(0, mUnit.Length() - 1));
}

// Works on a copy of the text and a local display value, so `value` is written only after the
// number was read. The result can lie outside `range`: 200 typed on a display of 0..100 gives 2 in
// a model of 0..1.
template <typename T>
bool TValueConverter<T>::FromString(T& value, const TString& text, const TRange<T>& range) const {
  TString number = text;
  if (!mPrefix.IsEmpty()) number.RemoveFirstNoCase(mPrefix);
  T displayValue{};
  bool read;
  if constexpr (std::is_integral_v<T>) {
    read = StringToInt(displayValue, number, mParseFormat);
  } else {
    read = StringToFloat(displayValue, number, mParseFormat);
  }
  if (!read) return false;
  value = FromDisplayValue(displayValue, range);
  return true;
}

template <typename T>
T TValueConverter<T>::PositionToValue(float position, int extent, const TRange<T>& range) const {
  // A negative extent counts as 0 here, because std::clamp needs its lower bound not to exceed the
  // upper one.
  const double clamped = std::clamp((double)position, 0.0, (double)std::max(extent, 0));
  const double width = (double)range.mMax - (double)range.mMin;
  // Position 50 of 200 in a range of -10..10 gives -5. Without an extent the answer is the range
  // minimum.
  const double value = extent > 0 ? (double)range.mMin + width * clamped / extent : range.mMin;
  // The bounds are sorted so that a range running from high to low can be clamped too.
  const double low = std::min((double)range.mMin, (double)range.mMax);
  const double high = std::max((double)range.mMin, (double)range.mMax);
  return FromDouble<T>(std::clamp(value, low, high));
}

template <typename T>
float TValueConverter<T>::ValueToPosition(T value, const TRange<T>& range, int extent) const {
  const double width = (double)range.mMax - (double)range.mMin;
  // Each value of a range without width sits at position 0, which also avoids the division by
  // zero.
  if (width == 0.0) return 0.0f;
  const double position = ((double)value - (double)range.mMin) * extent / width;
  return (float)std::clamp(position, 0.0, (double)std::max(extent, 0));
}

template <typename T>
T TValueConverter<T>::PixelDeltaToValueDelta(int pixels, int extent,
                                             const TRange<T>& range) const {
  if (pixels == 0 || extent == 0) return 0;
  const double width = (double)range.mMax - (double)range.mMin;
  // 10 of 200 pixels over a range of 0..100 give 5, and -10 give -5.
  return FromDouble<T>(width * ((double)pixels / (double)extent));
}

template <typename T>
T TValueConverter<T>::PixelDeltaToValueDelta(int pixels, int extent, const TRange<T>& range,
                                             T /*value*/) const {
  // Calls the virtual overload without a value, so overriding that one serves both.
  return PixelDeltaToValueDelta(pixels, extent, range);
}

template <typename T>
T TValueConverter<T>::ToDisplayValue(T value, const TRange<T>& range) const {
  if constexpr (std::is_integral_v<T>) {
    // Widths are taken in double because the maximum minus the minimum of a wide int range can
    // overflow int.
    const double modelWidth = (double)range.mMax - (double)range.mMin;
    const double displayWidth = (double)mDisplayRange.mMax - (double)mDisplayRange.mMin;
    // Equal ranges return the value itself, free of rounding.
    if (modelWidth == displayWidth && range.mMin == mDisplayRange.mMin) return value;
    if (modelWidth == 0.0) return mDisplayRange.mMin;
    // Value 64 of 0..127 on a display of 0..100 is 50.39, cut to 50.
    return FromDouble<T>((double)mDisplayRange.mMin +
                         (displayWidth / modelWidth) * ((double)value - (double)range.mMin));
  } else {
    const float modelWidth = range.mMax - range.mMin;
    const float displayWidth = mDisplayRange.mMax - mDisplayRange.mMin;
    if (modelWidth == displayWidth && range.mMin == mDisplayRange.mMin) return value;
    if (modelWidth == 0.0f) return mDisplayRange.mMin;
    return mDisplayRange.mMin + (displayWidth / modelWidth) * (value - range.mMin);
  }
}

template <typename T>
T TValueConverter<T>::FromDisplayValue(T displayValue, const TRange<T>& range) const {
  if constexpr (std::is_integral_v<T>) {
    const double modelWidth = (double)range.mMax - (double)range.mMin;
    const double displayWidth = (double)mDisplayRange.mMax - (double)mDisplayRange.mMin;
    // With no display width the typed number says nothing about the value, so the model minimum is
    // returned.
    if (displayWidth == 0.0) return range.mMin;
    return FromDouble<T>((double)range.mMin + (modelWidth / displayWidth) *
                                                  ((double)displayValue - mDisplayRange.mMin));
  } else {
    const float modelWidth = range.mMax - range.mMin;
    const float displayWidth = mDisplayRange.mMax - mDisplayRange.mMin;
    if (displayWidth == 0.0f) return range.mMin;
    return range.mMin + (modelWidth / displayWidth) * (displayValue - mDisplayRange.mMin);
  }
}

// The member templates are defined in this file, so another T needs an instantiation here and an
// extern declaration in the header.
template class TValueConverter<float>;
template class TValueConverter<int>;

}  // namespace velmora
