/*
 * Converts numbers and truth values to and from text with printf and scanf formats chosen by the
 * caller. A format first passes PrepareFormat, which checks its conversion and adapts its length
 * modifier to the variable really passed, and then runs under the "C" locale. Frequent texts take
 * a shortcut through shared string tables that InitStringConstants fills and
 * ShutdownStringConstants clears; two atomic flags say whether the tables may be used, and without
 * them strings are made from the literals or the text is scanned or printed. The readers that
 * return bool write their result only on success.
 */
#include "foundation/text/ValueText.h"

#include <locale.h>
#include <stdio.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/memory/List.h"
#include "foundation/memory/NeverDestroyed.h"
#include "foundation/text/TextEncoding.h"
#include "foundation/text/Utf8.h"

namespace velmora {

namespace {

// ---------------------------------------------------------------------------
// Shared constants

enum TValueIndex {
  // The first three must stay adjacent and in this order: the small integer shortcuts index with
  // kValueZero + v for v from -1 to 1.
  kValueMinusOne, kValueZero, kValueOne, kValueYes, kValueNo, kValueTrue, kValueFalse,
  kValueZeroPointZero, kValueHalf, kValueOnePointZero, kValueMacroStart, kValuePlaceholder,
  kValueInf, kValueMinusInf, kValueNaN, kValueCount
};
// In the order of TValueIndex. The array size is fixed by the count, so a forgotten text would
// compile and leave a null pointer at the end.
const char16_t* const kValueTexts[kValueCount] = {
    u"-1", u"0", u"1", u"YES", u"NO", u"true", u"false", u"0.0", u"0.5", u"1.0",
    u"$M", u"%s", u"INF", u"-INF", u"NaN"};

enum TFormatIndex {
  // The order must match kFormatTexts below.
  kFormatD, kFormatLD, kFormatLLD, kFormatU, kFormatLU, kFormatLLU, kFormatF, kFormatF3,
  kFormatLF, kFormatLF3, kFormatG, kFormatPreciseFloat, kFormatLG, kFormatPreciseDouble,
  kFormatCount
};
// Nine significant digits bring each finite float back unchanged, and 17 do so for a double.
const char16_t* const kFormatTexts[kFormatCount] = {
    u"%d", u"%ld", u"%lld", u"%u", u"%lu", u"%llu", u"%f", u"%.3f",
    u"%lf", u"%.3lf", u"%g", u"%.9lg", u"%lg", u"%.17lg"};

// Made and released by the system's start-up and shut-down; never by a
// static destructor (a process may exit while the system runs).
TNeverDestroyed<std::array<TString, kValueCount>> sValueStorage;
TNeverDestroyed<std::array<TString, kFormatCount>> sFormatStorage;
std::array<TString, kValueCount>& sValues = *sValueStorage;
std::array<TString, kFormatCount>& sFormats = *sFormatStorage;
// Stored with release after the table is filled and loaded with acquire, so a thread that sees
// true also sees the finished strings.
std::atomic<bool> sValuesReady{false};
std::atomic<bool> sFormatsReady{false};

TString Value(TValueIndex index) {
  // Before start-up and after shut-down the caller gets a new string with the same text.
  return sValuesReady.load(std::memory_order_acquire) ? sValues[index] : TString(kValueTexts[index]);
}

TString Format(TFormatIndex index) {
  return sFormatsReady.load(std::memory_order_acquire) ? sFormats[index]
                                                       : TString(kFormatTexts[index]);
}

// Compares with the literal, not the shared string, so it works whether or not the tables are
// filled.
bool IsFormat(const TString& format, TFormatIndex index) { return format == kFormatTexts[index]; }

// ---------------------------------------------------------------------------
// printf and scanf with a fixed "C" numeric locale

locale_t NumericLocale() {
  // Made once, on first use, and kept for the life of the process. If it can't be made, the class
  // below leaves the locale as it is.
  static const locale_t sLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return sLocale;
}

// Switches the locale of the calling thread for one scope and puts the previous one back. Without
// it a locale with a decimal comma would print 0.5 as "0,5". Because uselocale works per thread,
// other threads keep theirs.
class TScopedNumericLocale {
 public:
  TScopedNumericLocale() : mPrevious(NumericLocale() ? uselocale(NumericLocale()) : (locale_t)0) {}
  ~TScopedNumericLocale() {
    if (mPrevious) uselocale(mPrevious);
  }

 private:
  locale_t mPrevious;
};

// Decides which conversions a format may use and which length modifier it gets.
enum class TValueKind { kInteger, kFloat, kDouble };

// A narrow copy of a format with exactly one conversion that fits the value
// kind, its length modifier replaced by the one of the type passed here.
struct TPreparedFormat {
  // Large enough for any accepted format: at most 199 bytes come in, and the one conversion grows
  // by no more than two letters.
  char mText[256];
  char mConversion = 0;  // 0: the format has no conversion
  // Set as the last step, so each early return of PrepareFormat leaves the format refused.
  bool mValid = false;
};

bool IsIntegerConversion(char c) { return std::strchr("diuoxX", c) != nullptr; }
bool IsFloatConversion(char c) { return std::strchr("fFeEgGaA", c) != nullptr; }

// Copies the format and rebuilds its conversion. For an integer "%5ld" becomes "%5lld"; for
// scanning, "%.9lg" becomes "%g" for a float and "%lg" for a double. A conversion that doesn't fit
// the kind, such as "%s", or a "*" width is refused, since the single argument passed later would
// not match it.
TPreparedFormat PrepareFormat(const TString& format, TValueKind kind, bool scanning) {
  TPreparedFormat prepared;
  char source[200];
  const size_t size = Utf8EncodedSize(format.Chars(), format.Length());
  // Leaves room for the terminator; formats of 200 bytes and more are refused.
  if (size >= sizeof source) return prepared;
  EncodeUtf8(format.Chars(), format.Length(), source);
  source[size] = 0;

  size_t out = 0;
  auto put = [&](char c) { prepared.mText[out++] = c; };
  for (size_t at = 0; at < size;) {
    if (source[at] != '%') {
      put(source[at++]);
      continue;
    }
    // After a "%" in last place this reads the terminator, which is why it was written above.
    if (source[at + 1] == '%') {
      put('%'), put('%');
      at += 2;
      continue;
    }
    if (prepared.mConversion) return prepared;  // a second conversion
    put(source[at++]);
    // scanf knows no flags. When scanning, the "-" of "%-5d" is therefore taken for the conversion
    // letter and refused.
    if (!scanning) {
      while (at < size && std::strchr("-+ #0'", source[at])) put(source[at++]);
    }
    while (at < size && source[at] >= '0' && source[at] <= '9') put(source[at++]);
    // A precision means nothing to scanf; the writing formats ("%.9lg")
    // also serve for reading, so it is dropped there.
    if (at < size && source[at] == '.') {
      if (!scanning) put('.');
      for (++at; at < size && source[at] >= '0' && source[at] <= '9'; ++at)
        if (!scanning) put(source[at]);
    }
    while (at < size && std::strchr("hlLqjzt", source[at])) ++at;
    // The format ended before its conversion letter, as in "%" or "%5l".
    if (at >= size) return prepared;
    const char conversion = source[at++];
    const bool fits = kind == TValueKind::kInteger ? IsIntegerConversion(conversion)
                                                   : IsFloatConversion(conversion);
    if (!fits) return prepared;
    // Integers are passed as 64-bit long long, signed or unsigned, whatever length the format
    // named.
    if (kind == TValueKind::kInteger) put('l'), put('l');
    // scanf needs the "l" to store a double instead of a float. printf receives a double in both
    // cases and needs none.
    if (kind == TValueKind::kDouble && scanning) put('l');
    put(conversion);
    prepared.mConversion = conversion;
  }
  prepared.mText[out] = 0;
  prepared.mValid = true;
  return prepared;
}

// The printf of one value (or of a format without conversion).
template <typename T>
TString PrintValue(const TString& format, TValueKind kind, T value) {
  const TPreparedFormat prepared = PrepareFormat(format, kind, false);
  // A refused format gives an empty text.
  if (!prepared.mValid) return TString();
  char text[512];
  int written;
  {
    // The inner block restores the thread's locale before the result is decoded.
    TScopedNumericLocale locale;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Without a conversion the format holds at most "%%".
    written = prepared.mConversion ? snprintf(text, sizeof text, prepared.mText, value)
                                   : snprintf(text, sizeof text, prepared.mText);
#pragma GCC diagnostic pop
  }
  // Covers both an output error and a format that prints nothing.
  if (written <= 0) return TString();
  // snprintf returns the length the whole text would have had: "%600d" gives 600, but only 511
  // bytes are in the buffer.
  return DecodeUtf8(text, std::min<size_t>(size_t(written), sizeof text - 1));
}

// The scanf of one value into *value: the number of fields read. With
// `conversion`, also the conversion letter and whether the number was out of
// the 64-bit range (then clipped by scanf).
struct TScanInfo {
  char mConversion = 0;
  bool mOutOfRange = false;
};

template <typename T>
int ScanValue(const TString& text, const TString& format, TValueKind kind, T* value,
              TScanInfo* info = nullptr) {
  const TPreparedFormat prepared = PrepareFormat(format, kind, true);
  // Unlike printing, reading needs a conversion; a format of plain text reads nothing.
  if (!prepared.mValid || !prepared.mConversion) return 0;
  const char* narrow = text.CString(kStringEncodingUtf8);
  TScopedNumericLocale locale;
  // A successful sscanf doesn't reset errno, so an old ERANGE would make a good number look out of
  // range.
  errno = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const int fields = sscanf(narrow, prepared.mText, value);
#pragma GCC diagnostic pop
  if (info) {
    info->mConversion = prepared.mConversion;
    info->mOutOfRange = errno == ERANGE;
  }
  // sscanf returns a negative number at the end of the input, for example on empty text; that
  // counts as no field read.
  return fields > 0 ? 1 : 0;
}

// Integers are read as 64-bit values, signed or not as the conversion says,
// and must fit 32 bits: a signed conversion the int range, an unsigned one
// the unsigned range or its negation (scanf's "-1" for "%u"). A number
// beyond that is refused, not wrapped.
template <typename T>
bool ScanInteger(T& value, const TString& text, const TString& format) {
  // An unsigned conversion stores into the same 64 bits. "-1" read with "%u" arrives here as -1,
  // passes the lower bound and becomes 4294967295 in an unsigned.
  long long read;
  TScanInfo info;
  if (ScanValue(text, format, TValueKind::kInteger, &read, &info) != 1 || info.mOutOfRange) return false;
  const bool isSigned = info.mConversion == 'd' || info.mConversion == 'i';
  // 3000000000 is refused with "%d" but accepted with "%u". With "%x", "FFFFFFFF" passes as
  // 4294967295 and becomes -1 in an int.
  if (read < INT32_MIN || read > (isSigned ? INT32_MAX : int64_t(UINT32_MAX))) return false;
  value = static_cast<T>(read);
  return true;
}

// Every "," becomes "." (numbers here always use ".").
TString WithDecimalPoint(const TString& text) {
  if (!text.ContainsChar(u',')) return text;
  // Replaces in a copy, so the caller's text keeps its commas: "1,5" is scanned as "1.5".
  return TString(text).ReplaceChar(u',', u'.');
}

// Tests only the start of the text and ignores case, so "infinity" is read like "INF".
template <typename T>
bool ReadSpecialFloat(T& value, const TString& text) {
  if (text.StartsWithNoCase(u"-INF")) {
    value = -std::numeric_limits<T>::infinity();
  } else if (text.StartsWithNoCase(u"INF")) {
    value = std::numeric_limits<T>::infinity();
  } else if (text.StartsWithNoCase(u"NaN")) {
    value = std::numeric_limits<T>::quiet_NaN();
  } else {
    return false;
  }
  return true;
}

template <typename T>
bool ReadShortcut(T& value, const TString& text) {
  // Without the table the caller goes on to scan, which gives the same number.
  if (!sValuesReady.load(std::memory_order_acquire)) return false;
  if (text == sValues[kValueZeroPointZero]) {
    value = 0;
  } else if (text == sValues[kValueOnePointZero]) {
    value = 1;
  } else if (text == sValues[kValueHalf]) {
    value = T(0.5);
  } else {
    return false;
  }
  return true;
}

// Handles the values that printf would write as "inf" or "nan", using the spellings that
// ReadSpecialFloat reads back. Returns false for finite values, with the text untouched.
template <typename T>
bool WriteSpecialFloat(T value, TString& text) {
  if (std::isnan(value)) {
    text = Value(kValueNaN);
  } else if (std::isinf(value)) {
    text = Value(value > 0 ? kValueInf : kValueMinusInf);
  } else {
    return false;
  }
  return true;
}

// 0 (either sign), 1 and 0.5 in the precise formats.
template <typename T>
bool WriteShortcut(T value, TString& text) {
  // Negative zero compares equal to 0, so it is written without its sign. The texts keep a decimal
  // place that the precise formats would drop: 1 gives "1.0" here, while 2 is printed as "2".
  if (value == 0) {
    text = Value(kValueZeroPointZero);
  } else if (value == 1) {
    text = Value(kValueOnePointZero);
  } else if (value == T(0.5)) {
    text = Value(kValueHalf);
  } else {
    return false;
  }
  return true;
}

// -1, 0 and 1 as shared constants.
bool WriteSmallInteger(long long value, TString& text) {
  if (!sValuesReady.load(std::memory_order_acquire) || value < -1 || value > 1) return false;
  // -1 lands on kValueMinusOne and 1 on kValueOne.
  text = sValues[kValueZero + value];
  return true;
}

// Matches the whole text exactly; " 1" or "+1" is left to the scanner. Unsigned readers pass false
// for allowMinusOne, so that "-1" takes the scanner's path too.
bool ReadSmallInteger(int& value, const TString& text, bool allowMinusOne) {
  if (!sValuesReady.load(std::memory_order_acquire)) return false;
  for (int v = allowMinusOne ? -1 : 0; v <= 1; ++v) {
    if (text == sValues[kValueZero + v]) {
      value = v;
      return true;
    }
  }
  return false;
}

}  // namespace

void InitStringConstants() {
  ReleaseStringConversionBuffers();
  for (int i = 0; i < kValueCount; ++i) sValues[i] = TString(kValueTexts[i]);
  // Raised only after the last string is in place; the formats below follow the same order.
  sValuesReady.store(true, std::memory_order_release);
  for (int i = 0; i < kFormatCount; ++i) sFormats[i] = TString(kFormatTexts[i]);
  sFormatsReady.store(true, std::memory_order_release);
}

void ShutdownStringConstants() {
  // The flags fall before the strings are cleared, so later callers build their own. A thread that
  // has already passed the check may still be copying a shared string, so conversions on other
  // threads must have ended before this runs.
  sValuesReady.store(false, std::memory_order_release);
  sFormatsReady.store(false, std::memory_order_release);
  for (TString& value : sValues) value.Clear();
  for (TString& format : sFormats) format.Clear();
  ReleaseStringConversionBuffers();
}

TString IntFormatString() { return Format(kFormatD); }
TString UIntFormatString() { return Format(kFormatU); }
TString LongFormatString() { return Format(kFormatLD); }
TString ULongFormatString() { return Format(kFormatLU); }
TString FloatFormatString() { return Format(kFormatG); }
TString PreciseFloatFormatString() { return Format(kFormatPreciseFloat); }
TString DoubleFormatString() { return Format(kFormatPreciseDouble); }
TString DefaultDoubleScanFormat() { return Format(kFormatLG); }
TString DefaultFloatDisplayFormat() { return Format(kFormatF3); }

// ---------------------------------------------------------------------------
// Reading

int ScanFormatted(const TString& text, const TString& format, long long& value) {
  // Unsigned conversions read into the same 64 bits.
  return ScanValue(text, format, TValueKind::kInteger, &value);
}

int ScanFormatted(const TString& text, const TString& format, unsigned long long& value) {
  return ScanValue(text, format, TValueKind::kInteger, &value);
}

// Since the length modifier is rewritten, "%lf" may be used with a float as well.
int ScanFormatted(const TString& text, const TString& format, float& value) {
  return ScanValue(text, format, TValueKind::kFloat, &value);
}

// Likewise "%g" or "%f" is enough to read a double.
int ScanFormatted(const TString& text, const TString& format, double& value) {
  return ScanValue(text, format, TValueKind::kDouble, &value);
}

// The whole text must be one of the words, in upper or lower case. Other texts, "2" or " yes"
// among them, return false and leave the value alone.
bool StringToBool(bool& value, const TString& text) {
  static const char16_t* const kTrue[] = {u"yes", u"true", u"1"};
  static const char16_t* const kFalse[] = {u"no", u"false", u"0"};
  for (const char16_t* word : kTrue) {
    if (text.EqualsNoCase(word)) {
      value = true;
      return true;
    }
  }
  for (const char16_t* word : kFalse) {
    if (text.EqualsNoCase(word)) {
      value = false;
      return true;
    }
  }
  return false;
}

bool StringToInt(int& value, const TString& text, const TString& format) {
  // Only the plain format takes the shortcut. Other texts are scanned, so leading blanks and text
  // after the number are accepted: " 42 dB" gives 42.
  if (IsFormat(format, kFormatD) && ReadSmallInteger(value, text, true)) return true;
  return ScanInteger(value, text, format);
}

bool StringToUInt(unsigned& value, const TString& text, const TString& format) {
  int small;
  // "-1" is kept out of the shortcut, which has no unsigned value for it.
  if (IsFormat(format, kFormatU) && ReadSmallInteger(small, text, false)) {
    value = unsigned(small);
    return true;
  }
  return ScanInteger(value, text, format);
}

bool StringToInt8(int8_t& value, const TString& text, const TString& format) {
  return ScanInteger(value, text, format);
}

bool StringToInt16(int16_t& value, const TString& text, const TString& format) {
  return ScanInteger(value, text, format);
}

namespace {

// "0.0", "1.0" and "0.5" in the precise format of the type, and the
// infinities and NaN in any format, are read without scanning.
template <typename T>
bool StringToFloating(T& value, const TString& text, const TString& format, TFormatIndex preciseFormat) {
  if (IsFormat(format, preciseFormat) && ReadShortcut(value, text)) return true;
  // Comes before the scan, so that infinities and NaN are recognised whatever the format is.
  if (ReadSpecialFloat(value, text)) return true;
  // Scanned into a local, so a failed read leaves the caller's value as it was.
  T read;
  if (ScanFormatted(WithDecimalPoint(text), format, read) != 1) return false;
  value = read;
  return true;
}

}  // namespace

bool StringToFloat(float& value, const TString& text, const TString& format) {
  return StringToFloating(value, text, format, kFormatPreciseFloat);
}

bool StringToDouble(double& value, const TString& text, const TString& format) {
  return StringToFloating(value, text, format, kFormatPreciseDouble);
}

bool StringToString(TString& value, const TString& text) {
  value = text;
  return true;
}

// A text without a readable number and the text "0" give the same answer; callers that must tell
// them apart need StringToInt.
int StringToIntOrZero(const TString& text, const TString& format) {
  int value = 0;
  return StringToInt(value, text, format) ? value : 0;
}

float StringToFloatOrZero(const TString& text, const TString& format) {
  float value = 0;
  return StringToFloat(value, text, format) ? value : 0;
}

// ---------------------------------------------------------------------------
// Writing

TString BoolToString(bool value) { return Value(value ? kValueTrue : kValueFalse); }

TString FormatIntegerValue(long long value, const TString& format) {
  return PrintValue(format, TValueKind::kInteger, value);
}

TString FormatUnsignedValue(unsigned long long value, const TString& format) {
  return PrintValue(format, TValueKind::kInteger, value);
}

TString FormatFloatValue(float value, const TString& format) {
  // Variadic arguments carry floats as doubles, so the value is widened here and the format gets
  // no length modifier.
  return PrintValue(format, TValueKind::kFloat, double(value));
}

TString FormatDoubleValue(double value, const TString& format) {
  return PrintValue(format, TValueKind::kDouble, value);
}

namespace {

// Values of 32 bits and less print like C's promoted int: hexadecimal and
// the other unsigned conversions show 32 bits.
TString FormatInt32(int32_t value, const TString& format) {
  // Prepared here only to learn the conversion letter. With "%x", -1 must print as "ffffffff";
  // passed on as a 64-bit value it would show sixteen digits.
  const TPreparedFormat prepared = PrepareFormat(format, TValueKind::kInteger, false);
  if (prepared.mConversion && std::strchr("uoxX", prepared.mConversion))
    return FormatUnsignedValue(uint32_t(value), format);
  return FormatIntegerValue(value, format);
}

// In the plain format of the type, -1, 0 and 1 come from the shared texts.
TString SignedToString(int32_t value, const TString& format, TFormatIndex plainFormat) {
  TString text;
  // Each public function names the plain format of its own type, so "%ld" takes the shortcut in
  // LongToString but is printed in IntToString, with the same text as result.
  if (IsFormat(format, plainFormat) && WriteSmallInteger(value, text)) return text;
  return FormatInt32(value, format);
}

TString UnsignedToString(uint32_t value, const TString& format, TFormatIndex plainFormat) {
  TString text;
  // Values above 1 are passed as 2, which WriteSmallInteger refuses, so they are printed.
  if (IsFormat(format, plainFormat) && WriteSmallInteger(value > 1 ? 2 : value, text)) return text;
  return FormatUnsignedValue(value, format);
}

// NaN and the infinities in any format, and 0, 1 and 0.5 in the precise
// format of the type, come from the shared texts.
template <typename T>
TString FloatingToString(T value, const TString& format, TFormatIndex preciseFormat,
                         TString (*print)(T, const TString&)) {
  TString text;
  // Tested before the format, because these values have one spelling for all formats.
  if (WriteSpecialFloat(value, text)) return text;
  if (IsFormat(format, preciseFormat) && WriteShortcut(value, text)) return text;
  return print(value, format);
}

}  // namespace

TString IntToString(int value, const TString& format) { return SignedToString(value, format, kFormatD); }
TString UIntToString(unsigned value, const TString& format) { return UnsignedToString(value, format, kFormatU); }
TString LongToString(int32_t value, const TString& format) { return SignedToString(value, format, kFormatLD); }
TString ULongToString(uint32_t value, const TString& format) { return UnsignedToString(value, format, kFormatLU); }

TString IntPairToString(int first, int second) { return IntToString(first) + u"," + IntToString(second); }

// Needs exactly two parts, so "1,2,3" and "1" are refused, as is "1," with its empty second part.
// Both numbers are read into locals first, so a bad second one doesn't leave the first changed.
bool StringToIntPair(int& first, int& second, const TString& text) {
  const TStringList parts = text.Split(u',');
  int readFirst = 0;
  int readSecond = 0;
  if (parts.Count() != 2 || !StringToInt(readFirst, parts[0]) || !StringToInt(readSecond, parts[1])) {
    return false;
  }
  first = readFirst;
  second = readSecond;
  return true;
}

// The value is widened with its sign, so -1 in "%x" shows eight digits, not two.
TString Int8ToString(int8_t value, const TString& format) { return FormatInt32(value, format); }
TString Int16ToString(int16_t value, const TString& format) { return FormatInt32(value, format); }
// Needs no choice by conversion letter: a 16-bit unsigned value prints the same as signed or
// unsigned.
TString UInt16ToString(uint16_t value, const TString& format) { return FormatUnsignedValue(value, format); }

TString FloatToString(float value, const TString& format) {
  return FloatingToString(value, format, kFormatPreciseFloat, FormatFloatValue);
}

TString DoubleToString(double value, const TString& format) {
  return FloatingToString(value, format, kFormatPreciseDouble, FormatDoubleValue);
}

TString StringToStringCopy(const TString& text) { return text; }

}  // namespace velmora
