#pragma once

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "foundation/memory/Array.h"
#include "foundation/text/String.h"

namespace velmora {

// ASCII as it is, other units as \uXXXX: readable failure messages.
inline std::string PrintableText(const TString& s) {
  std::string out;
  for (const char16_t* c = s.Chars(); *c; ++c) {
    if (*c >= 0x20 && *c < 0x7F) {
      out += char(*c);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\u%04X", unsigned(*c));
      out += hex;
    }
  }
  return out;
}

// Found by GoogleTest through argument-dependent lookup.
inline void PrintTo(const TString& s, std::ostream* os) { *os << '"' << PrintableText(s) << '"'; }

// Bytes to and from a std::string, byte for byte.
inline TByteArray ByteArrayOf(const std::string& text) {
  TByteArray bytes(int(text.size()));
  if (!text.empty()) std::memcpy(bytes.Data(), text.data(), text.size());
  return bytes;
}
inline std::string StringOf(const TByteArray& bytes) {
  return std::string(bytes.Data(), size_t(bytes.Size()));
}

}  // namespace velmora
