#include "foundation/text/Utf8.h"

#include <cstdint>

namespace velmora {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Reads one code point at bytes[*at]; advances *at past it (one byte for a
// malformed sequence) and returns kInvalid when it is malformed.
constexpr char32_t kInvalid = 0xFFFFFFFF;

char32_t ReadCodePoint(const unsigned char* bytes, size_t count, size_t* at) {
  const unsigned char lead = bytes[*at];
  if (lead < 0x80) {
    ++*at;
    return lead;
  }
  int trail;
  char32_t cp;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    ++*at;
    return kInvalid;
  }
  size_t i = *at + 1;
  for (int k = 0; k < trail; ++k, ++i) {
    if (i >= count || (bytes[i] & 0xC0) != 0x80) {
      *at = i;  // the valid prefix of a sequence counts as one error
      return kInvalid;
    }
    cp = (cp << 6) | (bytes[i] & 0x3F);
  }
  *at = i;
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  return cp;
}

}  // namespace

bool IsValidUtf8(const char* bytes, size_t count) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t at = 0; at < count;) {
    if (data[at] < 0x80) {
      ++at;
      continue;
    }
    if (ReadCodePoint(data, count, &at) == kInvalid) return false;
  }
  return true;
}

TString DecodeUtf8(const char* bytes, size_t count) {
  if (count == 0) return TString();
  const auto* data = reinterpret_cast<const unsigned char*>(bytes);
  // Never more units than bytes. The fresh buffer has no other owner, so it
  // is filled in place.
  TString result;
  result.ResetWithCapacity(int(count) + 1);
  char16_t* out = const_cast<char16_t*>(result.Chars());
  int written = 0;
  for (size_t at = 0; at < count;) {
    char32_t cp = ReadCodePoint(data, count, &at);
    if (cp == kInvalid) cp = kReplacement;
    if (cp == 0) break;  // the text ends at an embedded nul
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out[written++] = char16_t(0xD800 + (cp >> 10));
      out[written++] = char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out[written++] = char16_t(cp);
    }
  }
  out[written] = 0;
  if (written == 0) return TString();
  // Buffers are sized exactly: multi-byte text gets a copy of its own size.
  if (size_t(written) != count) return TString(out, written);
  return result;
}

namespace {

// The code point at units[*at]; lone surrogates give U+FFFD.
char32_t ReadUnit(const char16_t* units, int count, int* at) {
  const char16_t unit = units[(*at)++];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  if (unit <= 0xDBFF && *at < count && units[*at] >= 0xDC00 && units[*at] <= 0xDFFF)
    return 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (units[(*at)++] - 0xDC00);
  return kReplacement;
}

size_t EncodedSize(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

}  // namespace

size_t Utf8EncodedSize(const char16_t* units, int count) {
  size_t size = 0;
  for (int at = 0; at < count;) size += EncodedSize(ReadUnit(units, count, &at));
  return size;
}

void EncodeUtf8(const char16_t* units, int count, char* out) {
  auto* o = reinterpret_cast<unsigned char*>(out);
  for (int at = 0; at < count;) {
    const char32_t cp = ReadUnit(units, count, &at);
    switch (EncodedSize(cp)) {
      case 1:
        *o++ = (unsigned char)cp;
        break;
      case 2:
        *o++ = (unsigned char)(0xC0 | (cp >> 6));
        *o++ = (unsigned char)(0x80 | (cp & 0x3F));
        break;
      case 3:
        *o++ = (unsigned char)(0xE0 | (cp >> 12));
        *o++ = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        *o++ = (unsigned char)(0x80 | (cp & 0x3F));
        break;
      default:
        *o++ = (unsigned char)(0xF0 | (cp >> 18));
        *o++ = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
        *o++ = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
        *o++ = (unsigned char)(0x80 | (cp & 0x3F));
        break;
    }
  }
}

}  // namespace velmora
