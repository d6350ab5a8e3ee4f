/*
 * Converts between the tests' UTF-8 std::string values and the program's TString, so that
 * expectations compare as plain standard strings.
 */
#pragma once

#include <string>
#include <vector>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

namespace VelmoraTest {

// UTF-8 fixtures and expectations to TString and back.
inline TString Text(const std::string& utf8) {
  TString text;
  // Only a pointer goes in, without utf8's length.
  text.FromMultiByte(utf8.c_str(), kStringEncodingUtf8);
  return text;
}
inline std::string Utf8(const TString& text) { return text.CString(kStringEncodingUtf8); }
inline std::vector<std::string> Utf8(const TStringList& texts) {
  // Keeps order, duplicates and empty entries; an empty list gives an empty vector.
  std::vector<std::string> list;
  for (int i = 0; i < texts.Count(); ++i) list.push_back(Utf8(texts[i]));
  return list;
}

}  // namespace VelmoraTest

}  // namespace velmora
