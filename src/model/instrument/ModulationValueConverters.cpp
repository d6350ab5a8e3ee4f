/*
 * Converts between a parameter's value and what the user sees or types, for curves, notes and
 * modulation times. A value becomes its fraction of the parameter's range, the fraction is bent by
 * a power or logarithmic curve, and the result is spread over the display range; the way back
 * inverts each step. Milliseconds and beats build on the exponential curve, the synced frequency
 * on the logarithmic one. Where a fraction is undefined, the result is the minimum of the range
 * converted to. A text that cannot be read returns false and leaves the caller's value as it was.
 */
#include "model/instrument/ModulationValueConverters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/text/NoteText.h"
#include "foundation/text/ValueText.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/song/GlobalSongData.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// The place of x between a and b, in single precision; no value when the
// place is undefined.
template <typename T>
bool PlaceInRange(T x, T a, T b, float& place) {
  // An empty range would divide by zero, so it has no place. The place is not clamped: 25 in 0 to
  // 100 gives 0.25, and 150 gives 1.5.
  const float width = float(b) - float(a);
  if (width == 0.0f || !std::isfinite(float(x))) {
    return false;
  }
  place = (float(x) - float(a)) / width;
  // Catches bounds that are not finite or overflow in single precision. The place is already
  // written by then, so callers may use it only after true.
  return std::isfinite(place);
}

template <typename T>
T Interpolate(const TRange<T>& range, double fraction) {
  // Works in double and narrows at the end. Over 20 to 220, a fraction of 0.25 gives 70; fractions
  // outside 0 to 1 land outside the range.
  return T(double(range.mMin) + (double(range.mMax) - double(range.mMin)) * fraction);
}

// Modulation texts write n as "%.0f" from 1000, "%.1f" from 100, "%.2f"
// from 10 and "%.3f" below.
TString BeatsNumberText(float n) {
  // The number is compared before rounding, so 9.9999 still takes three decimals and reads
  // "10.000". Negative numbers take three decimals too.
  const char16_t* format = n >= 1000.0f  ? u"%.0f"
                           : n >= 100.0f ? u"%.1f"
                           : n >= 10.0f  ? u"%.2f"
                                         : u"%.3f";
  return FloatToString(n, TString(format));
}

// The number of a typed text without the converter's prefix; false for no
// number or one that is not finite.
bool ReadTypedNumber(const TValueConverter<float>& converter, const TString& text,
                     const TString& format, float& number) {
  TString stripped = text;
  if (!converter.Prefix().IsEmpty()) {
    stripped.RemoveFirstNoCase(converter.Prefix());
  }
  return StringToFloat(number, stripped, format) && std::isfinite(number);
}

// 256ths of a beat per shown beat: older engines count a beat as ticks per
// line / 24 of a line.
float BeatUnitsPerShownBeat() {
  // Without a song or its data the new timing applies. In an older engine 12 ticks per line give
  // 128 units per shown beat, and 24 give the same 256 as the new timing.
  const TVelmoraSong* pSong = TVelmoraSong::Instance();
  TGlobalSongData* pData = pSong ? pSong->GlobalSongData() : nullptr;
  if (pData && pData->PlaybackEngineVersion().Value() < kEngineVersionNewTiming) {
    return float(pData->TicksPerLine().Value()) * 256.0f / 24.0f;
  }
  return 256.0f;
}

}  // namespace

// ---- exponential

template <typename T>
T TExponentialValueConverter<T>::ToDisplayValue(T value, const TRange<T>& range) const {
  // With an exponent of 2, a value halfway through its range shows a quarter of the way through
  // the display range.
  float t = 0.0f;
  if (!PlaceInRange(value, range.mMin, range.mMax, t)) {
    return this->mDisplayRange.mMin;
  }
  return Interpolate(this->mDisplayRange, std::pow(double(t), mExponent));
}

template <typename T>
T TExponentialValueConverter<T>::FromDisplayValue(T displayValue, const TRange<T>& range) const {
  // Takes the root that undoes ToDisplayValue: with an exponent of 2, a fraction of 0.25 returns
  // to 0.5. A negative fraction has no real root in general and an exponent of 0 has no inverse,
  // so both give the minimum.
  float u = 0.0f;
  if (!PlaceInRange(displayValue, this->mDisplayRange.mMin, this->mDisplayRange.mMax, u) ||
      u < 0.0f || mExponent == 0.0) {
    return range.mMin;
  }
  return Interpolate(range, std::pow(double(u), 1.0 / mExponent));
}

// The member definitions are in this source file, so another value type needs its own
// instantiation here to link.
template class TExponentialValueConverter<float>;

// ---- logarithmic

template <typename T>
T TLogarithmicValueConverter<T>::ToDisplayValue(T value, const TRange<T>& range) const {
  // The curve is (100^t - 1) / 99, which keeps both ends in place: 0 gives 0 and 1 gives 1.
  // Halfway, it gives 9 / 99, about 0.09 of the display range.
  float t = 0.0f;
  if (!PlaceInRange(value, range.mMin, range.mMax, t) || t == 0.0f) {
    return this->mDisplayRange.mMin;
  }
  const double f = (std::pow(10.0, std::log10(100.0) * double(t)) - 1.0) * (1.0 / 99.0);
  return Interpolate(this->mDisplayRange, f);
}

template <typename T>
T TLogarithmicValueConverter<T>::FromDisplayValue(T displayValue, const TRange<T>& range) const {
  float u = 0.0f;
  // At or below -1/99 the logarithm is undefined.
  if (!PlaceInRange(displayValue, this->mDisplayRange.mMin, this->mDisplayRange.mMax, u) ||
      u == 0.0f || 99.0 * double(u) + 1.0 <= 0.0) {
    return range.mMin;
  }
  // The inverse, log(99u + 1) / log(100): a fraction of 1/11 makes 99u + 1 equal 10 and so returns
  // to 0.5.
  return Interpolate(range, std::log10(99.0 * double(u) + 1.0) / std::log10(100.0));
}

template class TLogarithmicValueConverter<float>;

// ---- notes

template <typename T>
TNoteValueConverter<T>::TNoteValueConverter(const TRange<T>& displayRange)
    : TValueConverter<T>(displayRange, TString(), TString(), DefaultFloatDisplayFormat(),
                         FloatFormatString()) {
  // Steps of one note and of twelve, an octave.
  this->SetSteps(T(1), T(12));
}

namespace {

// The whole part, kept inside what an int holds; no number counts as -2,
// which has no name.
int32_t WholeNote(double value) {
  if (!std::isfinite(value)) {
    return -2;
  }
  // Converting a double beyond the int range is undefined in C++, hence the clamp before the cast.
  // Truncation goes towards zero: 60.9 gives 60 and -1.5 gives -1.
  return int32_t(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

template <typename T>
TRange<int32_t> WholeNoteRange(const TRange<T>& range) {
  return {WholeNote(double(range.mMin)), WholeNote(double(range.mMax))};
}

}  // namespace

template <typename T>
TString TNoteValueConverter<T>::ToString(T value, const TRange<T>& /*range*/) const {
  // Both sides are cut to whole notes before they are compared, so with an off value of 120 a
  // value of 120.4 also reads "OFF". That text carries neither prefix nor unit.
  const int32_t off = WholeNote(double(mOffValue));
  const int32_t note = WholeNote(double(value));
  if (note == off) {
    return TString(u"OFF");
  }
  TString text = this->mPrefix;
  text.Append(NoteValueToString(note, WholeNoteRange(this->mDisplayRange), off));
  this->AppendUnit(text);
  return text;
}

template <typename T>
bool TNoteValueConverter<T>::FromString(T& value, const TString& text,
                                        const TRange<T>& /*range*/) const {
  // Parsed into a local, so a failed read leaves the value alone. The names are read against the
  // display range; the parameter's own range plays no part.
  int32_t note = 0;
  if (!NoteStringToValue(note, text, WholeNoteRange(this->mDisplayRange),
                         WholeNote(double(mOffValue)))) {
    return false;
  }
  value = T(note);
  return true;
}

template class TNoteValueConverter<float>;
template class TNoteValueConverter<int>;

// ---- milliseconds

TSampleModulationMsConverter::TSampleModulationMsConverter(const TRange<float>& displayRange)
    : TExponentialValueConverter<float>(displayRange, TString(u"ms"), TString(),
                                        DefaultFloatDisplayFormat(), FloatFormatString()) {}

TString TSampleModulationMsConverter::ToString(float value, const TRange<float>& range) const {
  TString text = mPrefix;
  // Also records in mLastTextInSeconds whether this text was in seconds, which FromString uses for
  // a number typed without a unit. The unit comes with the text, so AppendUnit is not called.
  text.Append(ModulationMillisecondsText(ToDisplayValue(value, range), mLastTextInSeconds));
  return text;
}

bool TSampleModulationMsConverter::FromString(float& value, const TString& text,
                                              const TRange<float>& range) const {
  float milliseconds = 0.0f;
  // Depends on the latest ToString: after "1.500 s" was shown, a typed "2" means 2000 ms, but
  // after "250 ms" it means 2 ms.
  if (!ReadModulationMilliseconds(*this, text, mLastTextInSeconds, milliseconds)) {
    return false;
  }
  value = FromDisplayValue(milliseconds, range);
  return true;
}

TString ModulationMillisecondsText(float milliseconds, bool& inSeconds) {
  const float t = milliseconds;
  // Tested on the unrounded time, as the branches below are, so the flag agrees with the unit
  // written: 999.6 reads "1000 ms" and is not in seconds. Other examples are 12500 as "12.50 s",
  // 1500 as "1.500 s" and 2.5 as "2.5 ms".
  inSeconds = t >= 1000.0f;
  if (t >= 10000.0f) {
    return FloatToString(t / 1000.0f, TString(u"%.2f")) + TString(u" s");
  }
  if (t >= 1000.0f) {
    return FloatToString(t / 1000.0f, TString(u"%.3f")) + TString(u" s");
  }
  if (t >= 10.0f) {
    return FloatToString(t, TString(u"%.0f")) + TString(u" ms");
  }
  return FloatToString(t, TString(u"%.1f")) + TString(u" ms");
}

bool ReadModulationMilliseconds(const TValueConverter<float>& converter, const TString& text,
                                bool lastInSeconds, float& milliseconds) {
  float number = 0.0f;
  if (!ReadTypedNumber(converter, text, converter.ParseFormat(), number)) {
    return false;
  }
  TString unit = text;
  unit.Trim();
  // "ms" has to be tested first, because it ends in "s" as well. A text ending in neither follows
  // the unit last shown.
  const bool seconds = unit.EndsWithNoCase(TString(u"ms"))  ? false
                       : unit.EndsWithNoCase(TString(u"s")) ? true
                                                            : lastInSeconds;
  milliseconds = seconds ? number * 1000.0f : number;
  return true;
}

// ---- beats

TSampleModulationBeatsConverter::TSampleModulationBeatsConverter(const TRange<float>& displayRange)
    : TExponentialValueConverter<float>(displayRange, TString(u"beats"), TString(),
                                        DefaultFloatDisplayFormat(), FloatFormatString()) {}

TString TSampleModulationBeatsConverter::ToString(float value, const TRange<float>& range) const {
  TString text = mPrefix;
  // The display value counts 256ths of a beat, so 128 reads "0.500" in the new timing. In an older
  // engine with 12 ticks per line the same value reads "1.000", and its text changes with the
  // ticks per line.
  text.Append(BeatsNumberText(ToDisplayValue(value, range) / BeatUnitsPerShownBeat()));
  AppendUnit(text);
  return text;
}

bool TSampleModulationBeatsConverter::FromString(float& value, const TString& text,
                                                 const TRange<float>& range) const {
  float number = 0.0f;
  if (!ReadTypedNumber(*this, text, TString(u"%f"), number)) {
    return false;
  }
  // Multiplies by the factor that ToString divides by, so a typed 0.5 becomes 128 in the new
  // timing before the curve is undone.
  value = FromDisplayValue(number * BeatUnitsPerShownBeat(), range);
  return true;
}

// ---- synced frequency

TSampleModulationFrequencyBeatsConverter::TSampleModulationFrequencyBeatsConverter(
    const TRange<float>& displayRange)
    : TLogarithmicValueConverter<float>(displayRange, TString(u"beats"), TString(),
                                        DefaultFloatDisplayFormat(), FloatFormatString()) {}

TString TSampleModulationFrequencyBeatsConverter::ToString(float value,
                                                           const TRange<float>& range) const {
  const float f = ToDisplayValue(value, range);
  // Shows the period instead of the frequency, so a higher value gives a smaller number: 1.40625
  // reads "1.000" and half of it "2.000". The 256 is fixed here and does not follow the engine
  // version. A frequency of 0 has no period and shows the largest float.
  const float period = f > 0.0f ? 360.0f / (f * 256.0f) : FLT_MAX;
  TString text = mPrefix;
  text.Append(BeatsNumberText(period));
  AppendUnit(text);
  return text;
}

bool TSampleModulationFrequencyBeatsConverter::FromString(float& value, const TString& text,
                                                          const TRange<float>& range) const {
  float period = 0.0f;
  if (!ReadTypedNumber(*this, text, TString(u"%f"), period)) {
    return false;
  }
  // The same formula solved for the frequency: a typed 4 gives 360 / 1024, about 0.35. A period of
  // 0 or less would divide by zero or turn negative, so it stands for the fastest frequency
  // displayed.
  const float f = period > 0.0f ? 360.0f / (period * 256.0f) : mDisplayRange.mMax;
  value = FromDisplayValue(f, range);
  return true;
}

TPtr<TValueConverter<float>> NewModulationPlainConverter(const TRange<float>& displayRange,
                                                         const TString& unit,
                                                         const TString& displayFormat) {
  // An empty display format selects the default one. The new converter belongs to the returned
  // pointer and has no prefix.
  return TPtr<TValueConverter<float>>(new TValueConverter<float>(
      displayRange, unit, TString(),
      displayFormat.IsEmpty() ? DefaultFloatDisplayFormat() : displayFormat, FloatFormatString()));
}

}  // namespace velmora
