#pragma once

#include <cstdio>
#include <ostream>
#include <string>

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

}  // namespace velmora
