#pragma once

#include "foundation/text/ValueConverter.h"

namespace velmora {

// Shows a value 0..1 as two upper-case hexadecimal digits of 255 times it
// ("00" to "FF", "0x7F" with the prefix), reads them back as n / 255.
template <typename T>
class THexCharConverter : public TValueConverter<T> {
 public:
  explicit THexCharConverter(bool withPrefix);

  TString ToString(T value, const TRange<T>& range) const override;
  // A text that holds no hexadecimal number fails.
  bool FromString(T& value, const TString& text, const TRange<T>& range) const override;
};

extern template class THexCharConverter<float>;

}  // namespace velmora
