#pragma once

#include "foundation/text/ValueConverter.h"

namespace velmora {

// Shows a model value as the display range's start plus its width times the
// value's place in the model range raised to the exponent (3 by default):
// fine steps at short times, coarse ones at long times.
//
// A model range without width, a value that is no number, and a display
// value below the display range (where the root is undefined) map to the
// start of the target range. Values beyond the end map beyond it, so that
// callers can clamp.
template <typename T>
class TExponentialValueConverter : public TValueConverter<T> {
 public:
  using TValueConverter<T>::TValueConverter;

  double Exponent() const { return mExponent; }
  void SetExponent(double exponent) { mExponent = exponent; }

  T ToDisplayValue(T value, const TRange<T>& range) const override;
  T FromDisplayValue(T displayValue, const TRange<T>& range) const override;

 private:
  double mExponent = 3.0;
};

extern template class TExponentialValueConverter<float>;

// Shows a model value on a logarithmic scale over two decades: the place t
// in the model range shows as the display start plus its width times
// (100^t - 1) / 99. The same undefined inputs as above map to the start.
template <typename T>
class TLogarithmicValueConverter : public TValueConverter<T> {
 public:
  using TValueConverter<T>::TValueConverter;

  T ToDisplayValue(T value, const TRange<T>& range) const override;
  T FromDisplayValue(T displayValue, const TRange<T>& range) const override;
};

extern template class TLogarithmicValueConverter<float>;

// Notes by name ("C-4"): a value shows the name of its whole part when that
// lies in the display range, "OFF" for the off value (120), "---" for -1
// and "???" otherwise. Typed text gives the off value when it holds "OFF",
// else the first note of the range whose name it holds, in any case. Steps
// are a semitone and an octave.
template <typename T>
class TNoteValueConverter : public TValueConverter<T> {
 public:
  explicit TNoteValueConverter(const TRange<T>& displayRange);

  T OffValue() const { return mOffValue; }

  TString ToString(T value, const TRange<T>& range) const override;
  bool FromString(T& value, const TString& text, const TRange<T>& range) const override;

 private:
  T mOffValue = T(120);
};

extern template class TNoteValueConverter<float>;
extern template class TNoteValueConverter<int>;

// Times of modulation devices in milliseconds: "9.5 ms", "250 ms",
// "1.500 s", "12.00 s". Typed text in "ms" or "s" is taken in that unit; a
// bare number in the unit of the last text shown.
class TSampleModulationMsConverter : public TExponentialValueConverter<float> {
 public:
  explicit TSampleModulationMsConverter(const TRange<float>& displayRange);

  bool LastTextInSeconds() const { return mLastTextInSeconds; }

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;

 private:
  mutable bool mLastTextInSeconds = false;
};

// The text of a time as modulation devices show it ("5.5 ms", "999 ms",
// "1.000 s", "12.34 s"); tells whether it is in seconds.
TString ModulationMillisecondsText(float milliseconds, bool& inSeconds);
// A typed time: the number (the converter's prefix removed, read with its
// parse format) in the unit it ends with, "ms" or "s" in any case; without
// one in seconds when the last text shown was. False for no number.
bool ReadModulationMilliseconds(const TValueConverter<float>& converter, const TString& text,
                                bool lastInSeconds, float& milliseconds);

// Tempo-synced times, displayed in 256ths of a beat and shown in beats
// ("2.000 beats"). Songs of playback engine versions below 3 count a beat
// as ticks per line / 24 of a line.
class TSampleModulationBeatsConverter : public TExponentialValueConverter<float> {
 public:
  explicit TSampleModulationBeatsConverter(const TRange<float>& displayRange);

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// Tempo-synced LFO frequencies shown as the period in beats.
class TSampleModulationFrequencyBeatsConverter : public TLogarithmicValueConverter<float> {
 public:
  explicit TSampleModulationFrequencyBeatsConverter(const TRange<float>& displayRange);

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// A plain converter of a modulation device parameter: the display range,
// "%.3f" (or the format given), no prefix, read with "%g".
TPtr<TValueConverter<float>> NewModulationPlainConverter(const TRange<float>& displayRange,
                                                         const TString& unit = TString(),
                                                         const TString& displayFormat = TString());

}  // namespace velmora
