// 8-bit conversions of TString: the system code page (UTF-8 here), 7-bit
// ASCII, UTF-8, and any encoding iconv knows by name.

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <atomic>

#include "foundation/memory/Array.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/String.h"
#include "foundation/text/TextEncoding.h"
#include "foundation/text/Utf8.h"

namespace velmora {

namespace {

char sEmptyText[1] = {0};

// Four rotating byte arrays per thread role, and row 7 for threads without
// a role and the audio workers. Arrays grow and never shrink.
constexpr int kConversionRows = kStringConversionRoleRows + 1;
constexpr int kConversionsPerRow = 4;

struct TConversionRow {
  std::atomic<uint32_t> mCounter{0};
  char* mpArrays[kConversionsPerRow] = {};
  size_t mSizes[kConversionsPerRow] = {};
};

TConversionRow sConversionRows[kConversionRows];

constinit std::atomic<TStringConversionRoleQuery> sRoleQuery{nullptr};

int ConversionRowOfCaller() {
  const TStringConversionRoleQuery query = sRoleQuery.load(std::memory_order_acquire);
  if (!query) return kConversionRows - 1;
  const int32_t role = query();
  return (role >= 0 && role < kStringConversionRoleRows) ? role : kConversionRows - 1;
}

// The next array of the caller's row, grown to at least `size` bytes; null
// when it cannot grow.
char* NextConversionArray(size_t size) {
  TConversionRow& row = sConversionRows[ConversionRowOfCaller()];
  const uint32_t index = row.mCounter.fetch_add(1, std::memory_order_relaxed) % kConversionsPerRow;
  if (row.mSizes[index] < size) {
    void* grown = nullptr;
    try {
      grown = MemRealloc(row.mpArrays[index], size);
    } catch (...) {
      return nullptr;
    }
    row.mpArrays[index] = static_cast<char*>(grown);
    row.mSizes[index] = size;
  }
  return row.mpArrays[index];
}

bool IsSevenBit(TStringEncoding encoding) { return encoding == kStringEncodingAscii; }

// Bytes of the text in the given encoding, written by `write` into a block of
// the returned size. ASCII maps every unit from 127 up to "?".
size_t EncodedSize(const char16_t* units, int count, TStringEncoding encoding) {
  return IsSevenBit(encoding) ? size_t(count) : Utf8EncodedSize(units, count);
}

void Encode(const char16_t* units, int count, TStringEncoding encoding, char* out) {
  if (IsSevenBit(encoding)) {
    for (int i = 0; i < count; ++i) out[i] = units[i] < 127 ? char(units[i]) : '?';
  } else {
    EncodeUtf8(units, count, out);
  }
}

// The units of Windows-1252 for the bytes 0x80 to 0x9F; the five bytes it
// leaves undefined keep their own value, as the Windows converter does.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The system code page here is UTF-8. Text in the system code page that is
// no valid UTF-8 comes from files written on Windows, whose code page was
// Windows-1252 for the languages the product served: read it that way
// instead of losing every accented letter.
TString DecodeSystemText(const char* bytes, size_t count, TStringEncoding encoding) {
  if (encoding == kStringEncodingUtf8 || IsValidUtf8(bytes, count)) return DecodeUtf8(bytes, count);
  int length = 0;
  while (size_t(length) < count && bytes[length]) ++length;
  TString result;
  result.ResetWithCapacity(length + 1);
  char16_t* chars = const_cast<char16_t*>(result.Chars());  // fresh, unshared
  for (int i = 0; i < length; ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    chars[i] = (byte >= 0x80 && byte < 0xA0) ? kWindows1252High[byte - 0x80] : char16_t(byte);
  }
  chars[length] = 0;
  return result;
}

}  // namespace

void SetStringConversionRoleQuery(TStringConversionRoleQuery query) {
  sRoleQuery.store(query, std::memory_order_release);
}

void ReleaseStringConversionBuffers() {
  for (TConversionRow& row : sConversionRows) {
    for (int i = 0; i < kConversionsPerRow; ++i) {
      MemFree(row.mpArrays[i]);
      row.mpArrays[i] = nullptr;
      row.mSizes[i] = 0;
    }
    row.mCounter.store(0);
  }
}

const char* TString::CString(TStringEncoding encoding) const {
  const int length = Length();
  if (length == 0) return sEmptyText;
  // Like the platform's own conversion, the 7-bit form here uses the system
  // code page.
  if (IsSevenBit(encoding)) encoding = kStringEncodingSystem;
  const size_t size = EncodedSize(Chars(), length, encoding);
  char* array = NextConversionArray(size + 1);
  if (!array) return sEmptyText;
  Encode(Chars(), length, encoding, array);
  array[size] = 0;
  return array;
}

void TString::ToMultiByte(TByteArray& bytes, TStringEncoding encoding) const {
  const int length = Length();
  const size_t size = EncodedSize(Chars(), length, encoding);
  bytes.SetSize(int(size));
  if (size) Encode(Chars(), length, encoding, bytes.Data());
}

TString& TString::FromMultiByte(const char* text, TStringEncoding encoding) {
  if (!text || !*text) {
    Clear();
    return *this;
  }
  size_t count = 0;
  while (text[count]) ++count;
  if (IsSevenBit(encoding)) {
    ResetWithCapacity(int(count) + 1);
    char16_t* chars = const_cast<char16_t*>(Chars());  // fresh, unshared
    for (size_t i = 0; i < count; ++i) {
      const unsigned char byte = static_cast<unsigned char>(text[i]);
      chars[i] = byte < 127 ? char16_t(byte) : u'?';
    }
    chars[count] = 0;
    return *this;
  }
  return *this = DecodeSystemText(text, count, encoding);
}

TString& TString::FromMultiByteArray(const TByteArray& bytes, TStringEncoding encoding) {
  // The platform's own conversion serves the 7-bit form of byte arrays.
  if (IsSevenBit(encoding)) encoding = kStringEncodingSystem;
  *this = DecodeSystemText(bytes.Data(), size_t(bytes.Size()), encoding);
  return *this;
}

// ---------------------------------------------------------------------------
// Named encodings

TTextEncodingConverter::TTextEncodingConverter(const TString& from, const TString& to) {
  const iconv_t descriptor = iconv_open(to.CString(kStringEncodingUtf8), from.CString(kStringEncodingUtf8));
  mDescriptor = descriptor;
  if (descriptor == iconv_t(-1)) {
    throw TReadableException(
        TString::Format(u"Unable to convert a string from encoding '%s' to '%s'", from, to));
  }
  mDescriptor = descriptor;
}

TTextEncodingConverter::~TTextEncodingConverter() {
  if (mDescriptor != iconv_t(-1)) {
    const int savedErrno = errno;
    iconv_close(iconv_t(mDescriptor));
    errno = savedErrno;
  }
}

size_t TTextEncodingConverter::Convert(const char** input, size_t* inputLeft, char** output,
                                       size_t* outputLeft) {
  return iconv(iconv_t(mDescriptor), const_cast<char**>(input), inputLeft, output, outputLeft);
}

namespace {

// Runs the converter over all input in passes of `blockSize` output bytes.
// Malformed or truncated input costs one byte and yields one "?"; other
// errors end the conversion. Each pass's output goes to `sink`.
template <typename TSink>
void ConvertInPasses(TTextEncodingConverter& converter, const char* input, size_t inputLeft,
                     size_t blockSize, TSink sink) {
  TArray<char> block(int(blockSize + 1));
  while (inputLeft > 0) {
    char* output = block.Data();
    size_t outputLeft = blockSize;
    errno = 0;
    const size_t result = converter.Convert(&input, &inputLeft, &output, &outputLeft);
    bool stop = false;
    if (result == size_t(-1)) {
      if (errno == EINVAL || errno == EILSEQ) {
        if (inputLeft > 0) {
          ++input;
          --inputLeft;
        }
        if (outputLeft > 0) {
          *output++ = '?';
          --outputLeft;
        }
      } else if (errno != E2BIG) {
        stop = true;
      }
    }
    sink(block.Data(), size_t(output - block.Data()));
    if (stop) break;
  }
  // Back to the initial shift state, for encodings that have one.
  char* output = block.Data();
  size_t outputLeft = blockSize;
  if (converter.Convert(nullptr, nullptr, &output, &outputLeft) != size_t(-1))
    sink(block.Data(), size_t(output - block.Data()));
}

// Bytes per code unit of the UTF-16 and UTF-32 families, 1 for all others.
int CodeUnitSize(const TString& encodingName) {
  const TString name = TString(encodingName).ToUpper();
  if (name.StartsWith(u"UTF-16") || name.StartsWith(u"UTF16") || name.StartsWith(u"UCS-2") ||
      name == u"UNICODE")
    return 2;
  if (name.StartsWith(u"UTF-32") || name.StartsWith(u"UTF32") || name.StartsWith(u"UCS-4"))
    return 4;
  return 1;
}

}  // namespace

void TString::ToEncodedBytes(TByteArray& bytes, const TString& encodingName) const {
  if (encodingName == u"UTF-8") {
    ToMultiByte(bytes, kStringEncodingUtf8);
    return;
  }
  TTextEncodingConverter converter(u"UTF-8", encodingName);
  TByteArray utf8;
  ToMultiByte(utf8, kStringEncodingUtf8);
  TByteArray result;
  int used = 0;
  ConvertInPasses(converter, utf8.Data(), size_t(utf8.Size()),
                  std::max<size_t>(16, size_t(utf8.Size())), [&](const char* data, size_t size) {
                    if (size == 0) return;
                    result.EnsureSize(used + int(size));
                    std::copy(data, data + size, result.Data() + used);
                    used += int(size);
                  });
  result.Reallocate(used);
  bytes = std::move(result);
}

TString& TString::FromEncodedBytes(const TByteArray& bytes, const TString& encodingName) {
  // The input ends at the array's end or its first zero character: a zero
  // byte, or a zero unit of the wide encodings, whose characters hold zero
  // bytes.
  const char* data = bytes.Data();
  const size_t size = size_t(bytes.Size());
  const size_t unit = size_t(CodeUnitSize(encodingName));
  size_t count = 0;
  for (; count + unit <= size; count += unit) {
    if (std::all_of(data + count, data + count + unit, [](char c) { return c == 0; })) break;
  }

  if (encodingName == u"UTF-8") return *this = DecodeUtf8(data, count);

  TTextEncodingConverter converter(encodingName, u"UTF-8");
  if (count == 0) {
    Clear();
    return *this;
  }
  size_t blockSize = 1;
  for (size_t i = 0; i < count; ++i) blockSize += static_cast<unsigned char>(data[i]) < 0x80 ? 1 : 6;
  TString result;
  ConvertInPasses(converter, data, count, std::max<size_t>(16, blockSize),
                  [&](const char* text, size_t size) { result += DecodeUtf8(text, size); });
  return *this = result;
}

}  // namespace velmora
