#pragma once

#include <cstdint>

#include "foundation/text/String.h"

namespace velmora {

// Text forms of numbers and booleans, as the documents store them. Writing
// and reading the common values ("0", "1", "-1", "true", "false", "0.0",
// "0.5", "1.0") allocates nothing once the constants exist.
//
// The StringTo functions return false and leave the value untouched when the
// text does not parse. Numbers always use "." as decimal point, whatever
// locale the host process set; reading also takes "," ("0,5" is 0.5).
// Formats are printf/scanf formats with one conversion; the length modifier
// is taken care of here, so "%d", "%ld" and "%lld" all work for every
// integer type, and a format whose conversion does not fit the value type
// is refused (empty text, or false).

// Makes and releases the shared constants (system start and shutdown).
// Without them everything still works, only less quickly.
void InitStringConstants();
void ShutdownStringConstants();

// Default formats.
TString IntFormatString();             // "%d"
TString UIntFormatString();            // "%u"
TString LongFormatString();            // "%ld"
TString ULongFormatString();           // "%lu"
TString FloatFormatString();           // "%g", reading floats
TString PreciseFloatFormatString();    // "%.9lg", writing floats
TString DoubleFormatString();          // "%.17lg", writing doubles
TString DefaultDoubleScanFormat();     // "%lg", reading doubles
TString DefaultFloatDisplayFormat();   // "%.3f", floats shown in widgets

// "true"/"YES"/"false"/"NO", then ignoring case yes/true/1 and no/false/0.
bool StringToBool(bool& value, const TString& text);
// Integers beyond 32 bits are refused, not wrapped ("2147483648" is no int);
// the 8- and 16-bit readers narrow what fits an int.
bool StringToInt(int& value, const TString& text, const TString& format = IntFormatString());
bool StringToUInt(unsigned& value, const TString& text,
                  const TString& format = UIntFormatString());
bool StringToInt8(int8_t& value, const TString& text, const TString& format = IntFormatString());
bool StringToInt16(int16_t& value, const TString& text,
                   const TString& format = IntFormatString());
// "-INF", "INF" (so also "Infinity") and "NaN" are read in any case.
bool StringToFloat(float& value, const TString& text,
                   const TString& format = FloatFormatString());
bool StringToDouble(double& value, const TString& text,
                    const TString& format = DefaultDoubleScanFormat());
// Copies; always true.
bool StringToString(TString& value, const TString& text);
int StringToIntOrZero(const TString& text, const TString& format = IntFormatString());
float StringToFloatOrZero(const TString& text, const TString& format = FloatFormatString());

// The scanf of the text with the format into one value: the number of
// fields read (0 or 1).
int ScanFormatted(const TString& text, const TString& format, long long& value);
int ScanFormatted(const TString& text, const TString& format, unsigned long long& value);
int ScanFormatted(const TString& text, const TString& format, float& value);
int ScanFormatted(const TString& text, const TString& format, double& value);

TString BoolToString(bool value);
TString IntToString(int value, const TString& format = IntFormatString());
TString UIntToString(unsigned value, const TString& format = UIntFormatString());
TString LongToString(int32_t value, const TString& format = LongFormatString());
TString ULongToString(uint32_t value, const TString& format = ULongFormatString());
TString Int8ToString(int8_t value, const TString& format = IntFormatString());
TString Int16ToString(int16_t value, const TString& format = IntFormatString());
TString UInt16ToString(uint16_t value, const TString& format = UIntFormatString());
// NaN gives "NaN", the infinities "INF" and "-INF".
TString FloatToString(float value, const TString& format = PreciseFloatFormatString());
TString DoubleToString(double value, const TString& format = DoubleFormatString());
TString StringToStringCopy(const TString& text);
// Two ints in the text form "first,second".
TString IntPairToString(int first, int second);
// False (and both values untouched) unless the text is exactly two ints
// separated by one comma.
bool StringToIntPair(int& first, int& second, const TString& text);

// The printf of one value.
TString FormatIntegerValue(long long value, const TString& format);
TString FormatUnsignedValue(unsigned long long value, const TString& format);
TString FormatFloatValue(float value, const TString& format);
TString FormatDoubleValue(double value, const TString& format);

}  // namespace velmora
