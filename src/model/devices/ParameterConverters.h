#pragma once

#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "foundation/text/ValueConverter.h"

namespace velmora {

// The text of a switch: "On" above 0.5, else "Off". Reading takes any text
// that holds "on" (in any case) as 1 and, failing that, one that holds
// "off" as 0.
template <typename T>
class TSwitchValueConverter : public TValueConverter<T> {
 public:
  TSwitchValueConverter();

  TString ToString(T value, const TRange<T>& range) const override;
  bool FromString(T& value, const TString& text, const TRange<T>& range) const override;
};

extern template class TSwitchValueConverter<float>;

// The text of a stepped value: its whole number of steps from the range's
// minimum ("%d"); reading takes such a number back to a value.
class TFilterDeviceQuantizedValueConverter : public TValueConverter<float> {
 public:
  TFilterDeviceQuantizedValueConverter();

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// Shows one chosen value (in model units) as a fixed text ("None", "Off")
// and reads any text holding that text, in any case, as the value; other
// values and texts go as the base converter takes them.
template <typename T>
class TSpecialValueValueConverter : public TValueConverter<T> {
 public:
  TSpecialValueValueConverter(const TRange<T>& displayRange, const TString& unit,
                              const TString& prefix, T specialValue,
                              const TString& specialValueText, const TString& displayFormat,
                              const TString& parseFormat);

  T SpecialValue() const { return mSpecialValue; }
  const TString& SpecialValueText() const { return mSpecialValueText; }

  // The special text also for a value that is no number.
  TString ToString(T value, const TRange<T>& range) const override;
  bool FromString(T& value, const TString& text, const TRange<T>& range) const override;

 private:
  T mSpecialValue;
  TString mSpecialValueText;
};

extern template class TSpecialValueValueConverter<float>;
extern template class TSpecialValueValueConverter<int>;

// One name per step from the range's minimum: 0 .. count - 1 shown, steps
// of one entry. A value whose rounded step lies outside the list shows
// "None". Reading takes the first name equal to the trimmed text in any
// case, failing that the first name (in list order) that the text holds as
// written; a text naming none fails.
template <typename T>
class TEnumValueConverter : public TValueConverter<T> {
 public:
  explicit TEnumValueConverter(const TList<TString>& names);

  const TList<TString>& Names() const { return mNames; }

  TString ToString(T value, const TRange<T>& range) const override;
  bool FromString(T& value, const TString& text, const TRange<T>& range) const override;

 private:
  TList<TString> mNames;
};

extern template class TEnumValueConverter<float>;

// The glide speed of a smoothed control as a percent of slowness: "Slow" at
// (or below) the range's minimum, "Instant" at (or above) its maximum, the
// reversed percent between. Texts holding "Slow" or "Instant", in any case,
// read as the ends; typed percents are reversed the same way.
template <typename T>
class TInertiaValueConverter : public TValueConverter<T> {
 public:
  TInertiaValueConverter();

  TString ToString(T value, const TRange<T>& range) const override;
  bool FromString(T& value, const TString& text, const TRange<T>& range) const override;
};

extern template class TInertiaValueConverter<float>;

// The bandwidth range of a five-band equaliser's band: 0.0001 .. 1 (a
// shelf's slope) for the shelves, bands 0 and 4; 0.0001 .. 4 octaves for
// the peaking bands between.
TRange<float> Eq5BandwidthRange(int band);

// Display and family names the older and the newer effect devices share.
TString DeviceNameStringChorus();
TString DeviceNameStringFlanger();
TString DeviceNameStringPhaser();
TString DeviceNameStringRingmod();
TString DeviceNameStringGate();
TString DeviceNameStringLofimat();

// Shows the values of its own range as another converter shows the values
// of the target's range, mapped linearly: a 0 .. 1 fraction in the units
// of the parameter it drives. Texts, parsing and steps go through the
// target; without one, and while a call of the target comes back to it,
// it is a percent converter over 0 .. 100.
template <typename T>
class TValueConverterProxy : public TValueConverter<T> {
 public:
  TValueConverterProxy();

  // The proxy itself is refused as its own target.
  void SetTarget(const TPtr<TValueConverter<T>>& target, const TRange<T>& targetRange);
  const TPtr<TValueConverter<T>>& Target() const { return mpTarget; }
  const TRange<T>& TargetRange() const { return mTargetRange; }

  T SmallStepFor(T value, const TRange<T>& range) const override;
  T SmallStepDownFor(T value, const TRange<T>& range) const override;
  T LargeStepFor(T value, const TRange<T>& range) const override;
  T LargeStepDownFor(T value, const TRange<T>& range) const override;
  TString ToString(T value, const TRange<T>& range) const override;
  bool FromString(T& value, const TString& text, const TRange<T>& range) const override;

 private:
  // Raises the nesting while a call of the target runs.
  class TForwarding;

  // The value of the range at the same place of the target's range.
  double ToTarget(T value, const TRange<T>& range) const;
  using TStepFunction = T (TValueConverter<T>::*)(T, const TRange<T>&) const;
  // The target's step at the same place, in the range's units; the base
  // step without a target.
  template <typename TBaseStep>
  T Step(TStepFunction step, T value, const TRange<T>& range, TBaseStep baseStep) const;

  TPtr<TValueConverter<T>> mpTarget;
  TRange<T> mTargetRange{T(0), T(1)};
  mutable int mNesting = 0;
};

extern template class TValueConverterProxy<float>;

// The text of a stereo width, 0 .. 1 over -100 .. 100: "Mono" at the
// bottom, "Normal" at the unchanged image in the middle, "Expanded" at the
// top, the number between. Reading takes the three words anywhere in a
// text, in any case.
class TStereoExpanderConverter : public TValueConverter<float> {
 public:
  TStereoExpanderConverter();

  TString ToString(float value, const TRange<float>& range) const override;
  bool FromString(float& value, const TString& text, const TRange<float>& range) const override;
};

// The converter a new parameter of the value kind starts with (kinds 0 to 3;
// any other kind gets the one of kind 0): two percent converters (kinds 0
// and 3), the switch and the quantized converter, shared by every
// parameter. Null while no TSharedParameterConverters lives.
TPtr<TValueConverter<float>> SharedParameterConverter(int valueKind);

// Keeps the shared converters alive; every parameter holds one. The first
// holder made fills the table, the last one released empties it; holders
// are made and released on any thread.
class TSharedParameterConverters {
 public:
  TSharedParameterConverters();
  ~TSharedParameterConverters();
  TSharedParameterConverters(const TSharedParameterConverters&) = delete;
  TSharedParameterConverters& operator=(const TSharedParameterConverters&) = delete;

  // The number of holders alive.
  static int HolderCount();
};

}  // namespace velmora
