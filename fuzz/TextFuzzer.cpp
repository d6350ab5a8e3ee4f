// The text helpers that take text from files: numbers, booleans, dates,
// times, colours and versions as documents store them, UTF-8, base64, 8-bit
// code pages, XML character escapes, product macros and the value
// converters of the document upgrades. Where a helper writes what it reads,
// what it wrote must read back the same.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FuzzSupport.h"
#include "document/nodes/DocumentNode.h"
#include "document/upgrades/UpgradeConverters.h"
#include "document/xml/XmlLayer.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Colour.h"
#include "foundation/system/ProductVersion.h"
#include "foundation/text/Base64.h"
#include "foundation/text/DateTime.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/Utf8.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

using VelmoraFuzz::Check;

// The length is narrowed to int, which TestOneInput's limit of 4096 bytes keeps in range. An empty
// input skips memcpy, as its pointer may be null.
TByteArray Bytes(const uint8_t* data, size_t size) {
  TByteArray bytes(static_cast<int>(size));
  if (size > 0) std::memcpy(bytes.Data(), data, size);
  return bytes;
}

bool SameBytes(const TByteArray& a, const TByteArray& b) {
  return a.Size() == b.Size() && (a.Size() == 0 || std::memcmp(a.Data(), b.Data(), size_t(a.Size())) == 0);
}

// The text is the decoded form of the same bytes, so encoding it can be compared with the input
// directly.
void Utf8AndBase64(const uint8_t* data, size_t size, const TString& text) {
  const char* chars = reinterpret_cast<const char*>(data);
  TByteArray encoded(int(Utf8EncodedSize(text.Chars(), text.Length())));
  EncodeUtf8(text.Chars(), text.Length(), encoded.Data());
  // This must hold for malformed input too: whatever the decoder makes of bad bytes has to be text
  // that can be encoded.
  Check(IsValidUtf8(encoded.Data(), size_t(encoded.Size())), "decoded text encodes as valid UTF-8");
  // Text ends at an embedded nul.
  const size_t length = std::find(data, data + size, 0) - data;
  // Only valid input can be expected back byte for byte, and only up to the first nul: for the
  // bytes "ab", nul, "c" the length is 2 and "ab" is compared. Without a nul, find returns the end
  // and the length is the whole size.
  if (IsValidUtf8(chars, length)) {
    Check(SameBytes(encoded, Bytes(data, length)), "valid UTF-8 decodes and encodes back");
  }

  const TByteArray bytes = Bytes(data, size);
  // Arbitrary bytes are seldom proper base64, so this result is ignored and the call just has to
  // return. The comparison below starts from the encoder's output instead.
  Base64Decode(bytes);
  TByteArray encodedBase64 = Base64Encode(bytes);
  Check(SameBytes(Base64Decode(encodedBase64), bytes), "base64 decodes what it encoded");
}

void EightBitText(const uint8_t* data, size_t size) {
  const TByteArray bytes = Bytes(data, size);
  TString text;
  // These two conversions stand outside the try block, so an exception from either would leave the
  // function and count as a failure.
  text.FromMultiByteArray(bytes, kStringEncodingAscii);
  text.FromMultiByteArray(bytes, kStringEncodingUtf8);
  // One single-byte and one multi-byte code page: every conversion loads
  // the converter anew, which costs more than all the rest here.
  for (const char16_t* codePage : {u"CP1252", u"SJIS"}) {
    // The try block is inside the loop so that a missing first code page doesn't keep the second
    // from being tried.
    try {
      text.FromEncodedBytes(bytes, TString(codePage));
    } catch (const TReadableException&) {
      // A code page the conversion library doesn't have.
    }
  }
}

void Integers(const TString& text) {
  for (const char16_t* format : {u"%d", u"%i", u"%x", u"%u", u"%o", u"%ld"}) {
    int value = 0;
    // The formats vary only the reading; the value is written and read again with the default
    // format.
    if (StringToInt(value, text, TString(format))) {
      // The target starts with a value that differs from the expected one: 1 when 0 is expected,
      // otherwise 0. A reader that reports success without storing anything is thus caught.
      int again = value == 0 ? 1 : 0;
      Check(StringToInt(again, IntToString(value)) && again == value, "an int reads back as written");
    }
  }
  unsigned u = 0;
  if (StringToUInt(u, text)) {
    unsigned again = u == 0 ? 1 : 0;
    Check(StringToUInt(again, UIntToString(u)) && again == u, "an unsigned reads back as written");
  }
  int8_t i8 = 0;
  // The narrow readers, the zero fallback and the boolean reader are only run, with no condition
  // on their results.
  StringToInt8(i8, text);
  int16_t i16 = 0;
  StringToInt16(i16, text);
  StringToIntOrZero(text);
  bool flag = false;
  StringToBool(flag, text);
}

void Floats(const TString& text) {
  double d = 0.0;
  if (StringToDouble(d, text)) {
    double again = 0.0;
    Check(StringToDouble(again, DoubleToString(d)), "a double reads back");
    // NaN is unequal even to itself, so a plain comparison would fail for the text "NaN".
    // Infinities compare equal and need no special case.
    Check(std::isnan(d) ? std::isnan(again) : again == d, "a double reads back as written");
  }
  float f = 0.0f;
  if (StringToFloat(f, text)) {
    float again = 0.0f;
    Check(StringToFloat(again, FloatToString(f)), "a float reads back");
    Check(std::isnan(f) ? std::isnan(again) : again == f, "a float reads back as written");
  }
  // The result of the display format isn't read back; the exact comparison above applies to the
  // default format alone.
  StringToFloat(f, text, DefaultFloatDisplayFormat());
  StringToFloatOrZero(text);
}

void DatesColoursVersions(const TString& text) {
  TDate date;
  if (StringToDate(date, text)) {
    TDate again(9, 9, 9);
    Check(StringToDate(again, DateToString(date)) && again == date, "a date reads back as written");
  }
  TDayTime time;
  if (StringToDayTime(time, text)) {
    TDayTime again(9, 9, 9);
    Check(StringToDayTime(again, DayTimeToString(time)) && again == time, "a time reads back as written");
  }
  TColor colour;
  // This reader takes the text first and the target second, the reverse of the date and time
  // readers above.
  if (StringToColor(text, colour)) {
    TColor again(1, 2, 3);
    Check(StringToColor(ColorToString(colour), again) && again == colour, "a colour reads back as written");
  }
  TProductVersion version;
  // A version only has to be written without a failure; its text isn't read back.
  if (StringToProductVersion(text, version)) version.ToString();
}

// The results are dropped and nothing is caught here, so each helper must return normally for
// whatever text it gets.
void DocumentTexts(const TString& text) {
  UnescapeNonXmlCharacters(text);
  EscapeNonXmlCharacters(text);
  XmlSafeElementName(text);
  ExpandProductMacros(text);
  text.SplitLines();
  text.Split(u',');
  text.CountLines();
  using TConverter = TString (*)(const TString&);
  // The converters share one signature, which lets a plain list of function pointers run them all.
  // Each gets the original text, not the result of the one before.
  for (TConverter convert :
       {ConvertLfoFrequency, ConvertAhdsrTime, ConvertLfoDelay, ConvertFaderTime, ConvertChorusDelay,
        ConvertCombFrequency, ConvertBaseNoteToTranspose, DecrementIntText, IncrementIntText, ConvertMidiMappingMode,
        ConvertIsBypassedToIsActive, ConvertBoolToParameterValue, ConvertUseParameterByteBag,
        ConvertMappingsEnabledToPlaybackMode, ConvertUseOldFiltersToFilterBankVersion, ConvertVstChunkToChunk}) {
    convert(text);
  }
}

}  // namespace

}  // namespace velmora

namespace velmora::VelmoraFuzz {

void PrepareTarget() { RegisterDocumentCoreClasses(); }

void TestOneInput(const uint8_t* data, size_t size) {
  // The fuzzer's inputs may be large; texts in documents are short.
  if (size > 4096) return;
  // Malformed bytes are decoded as well, so the text helpers below run on every input within the
  // limit. The first two calls also need the raw bytes.
  const TString text = DecodeUtf8(reinterpret_cast<const char*>(data), size);
  Utf8AndBase64(data, size, text);
  EightBitText(data, size);
  Integers(text);
  Floats(text);
  DatesColoursVersions(text);
  DocumentTexts(text);
}

// Texts as documents and settings hold them.
void WriteSeedInputs(const std::string& folder) {
  // Among these are the limits of a 32-bit int, the largest float, numbers with a decimal comma,
  // base64 one padding character short ("TQ=" for "TQ==") and bytes that aren't valid UTF-8,
  // including an encoded surrogate.
  const char* const seeds[] = {
      "0", "-1", "42", "2147483647", "-2147483648", "ff", "0.5", "1.0", "0,25", "-1.5e-7", "3.4028235e38",
      "-INF", "NaN", "true", "NO", "2015-06-01", "06/01/2015", "07:05:09", "255,128,0", "V3.1.0 b2",
      "3.2.1 RC1", "TWFu", "TQ=", "&#1;a&#65;&amp;&#x41;", "$MProductString $MVersionString", "caf\xc3\xa9",
      "\xff\xfe\xed\xa0\x80", "VstChunk", "Line one\r\nLine two\rthree\n",
  };
  for (size_t i = 0; i < sizeof(seeds) / sizeof(seeds[0]); ++i) {
    // Files are named by position, so a text inserted in the middle renames the seeds after it.
    WriteSeed(folder, "text-" + std::to_string(i), seeds[i]);
  }
}

}  // namespace velmora::VelmoraFuzz
