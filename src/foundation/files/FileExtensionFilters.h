#pragma once

#include <string>

#include "foundation/text/String.h"

namespace velmora {

// A plain extension filter ("*.wav": no further dot, nothing the matchers
// read as a wildcard) matches a name exactly when the name's text after its
// last '.' is the extension, case folded. Tests of many names against such
// filters compare that text, lowered once per name.

// The filter's extension in lower case; false (and empty) for any other
// filter.
bool PlainFilterExtension(const TString& filter, std::u16string& extension);
// The name's text after its last '.' in lower case (a leading dot counts,
// as for the filters); false (and empty) without a dot.
bool LowerNameExtension(const TString& name, std::u16string& extension);

}  // namespace velmora
