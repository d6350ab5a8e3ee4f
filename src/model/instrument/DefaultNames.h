#pragma once

#include "foundation/text/String.h"
#include "foundation/text/ValueText.h"

namespace velmora {

// The names the instrument's lists give their elements and number
// themselves: a prefix and the place (from 1) as two digits at least.
inline TString NumberedDefaultName(const char16_t* prefix, int index) {
  return TString(prefix) + IntToString(index + 1, TString(u"%.2d"));
}

// The prefix and decimal digits only.
inline bool IsNumberedDefaultName(const TString& name, const TString& prefix) {
  if (name.Length() <= prefix.Length() || name.SubString(0, prefix.Length()) != prefix) {
    return false;
  }
  for (int i = prefix.Length(); i < name.Length(); ++i) {
    if (name.CharAt(i) < u'0' || name.CharAt(i) > u'9') {
      return false;
    }
  }
  return true;
}

}  // namespace velmora
