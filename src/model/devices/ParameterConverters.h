#pragma once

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
