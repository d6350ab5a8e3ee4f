#pragma once

#include <string>

#include "foundation/text/String.h"

namespace velmora {

namespace VelmoraTest {

// UTF-8 fixtures and expectations to TString and back.
inline TString Text(const std::string& utf8) {
  TString text;
  text.FromMultiByte(utf8.c_str(), kStringEncodingUtf8);
  return text;
}
inline std::string Utf8(const TString& text) { return text.CString(kStringEncodingUtf8); }

}  // namespace VelmoraTest

}  // namespace velmora
