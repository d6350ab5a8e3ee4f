/*
 * Converts between values and two-digit hexadecimal text through the base converter's display
 * range of 0 to 255, with an optional "0x" in front.
 */
#include "gui/widgets/HexCharConverter.h"

#include <cmath>

#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

const char16_t kHexByteFormat[] = u"%02X";

}  // namespace

template <typename T>
THexCharConverter<T>::THexCharConverter(bool withPrefix)
    : TValueConverter<T>(TRange<T>{T(0), T(255)}, TString(),
                         withPrefix ? TString(u"0x") : TString(), TString(kHexByteFormat),
                         TString(kHexByteFormat)) {
  // The large step of 16 moves the upper digit by one, as from 20 to 30.
  this->SetSteps(T(1), T(16));
}

template <typename T>
TString THexCharConverter<T>::ToString(T value, const TRange<T>& range) const {
  // Truncated, so 0.5 shows 7F; the small lift keeps n / 255 on n.
  const double display = double(this->ToDisplayValue(value, range));
  // If 127 / 255 comes back as 126.99999, the lift makes it 127.00099 and the floor still gives
  // 127.
  const int byte = int(std::floor(display + 1e-3));
  TString text = this->mPrefix;
  text.Append(IntToString(byte, TString(kHexByteFormat)));
  this->AppendUnit(text);
  return text;
}

template <typename T>
bool THexCharConverter<T>::FromString(T& value, const TString& text, const TRange<T>& range) const {
  TString number = text;
  // The prefix is optional in the input and its case is ignored.
  if (!this->mPrefix.IsEmpty()) number.RemoveFirstNoCase(this->mPrefix);
  number.Trim();
  int byte = 0;
  // On failure the caller's value stays untouched.
  if (number.IsEmpty() || !StringToInt(byte, number, this->mParseFormat)) return false;
  value = this->FromDisplayValue(T(byte), range);
  return true;
}

template class THexCharConverter<float>;

}  // namespace velmora
