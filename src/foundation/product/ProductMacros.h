#pragma once

#include "foundation/text/String.h"

namespace velmora {

// Replaces every product macro ("$MProductString", "$MVersionString", ...)
// of the text by the product's value. Plain text replacement: values are
// never expanded again.
TString ExpandProductMacros(const TString& text);

// The version text "V<major>.<minor>.<revision>" of the running product.
TString ProductVersionText();

}  // namespace velmora
