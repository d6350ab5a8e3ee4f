#pragma once

#include "foundation/product/ProductMacros.h"
#include "foundation/system/Log.h"
#include "foundation/text/String.h"

namespace velmora {

// The pattern with the product's macros, then each "%s" filled in turn.
inline TString FormatPluginText(const char16_t* pattern, const TString& a1 = TString(),
                                const TString& a2 = TString(), const TString& a3 = TString()) {
  return TString::Format(ExpandProductMacros(TString(pattern)), a1, a2, a3);
}

// A line of the plug-in host's log.
inline void LogPluginLine(const TString& text) { TLog::Log("Audio Plugins", "%s", text.CString()); }

}  // namespace velmora
