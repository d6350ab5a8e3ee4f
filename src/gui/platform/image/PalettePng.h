#pragma once

#include "foundation/text/String.h"

namespace velmora {

// Rewrites a PNG as an 8-bit palette PNG of 256 colours with a
// transparency chunk, translucent entries first. The source and the
// destination may be the same file. The result goes to a temporary file
// beside the destination and replaces it only when complete, so a failure
// leaves both files as they were. Throws TReadableException.
void ConvertPngToPalettePng(const TString& sourcePath, const TString& destinationPath);

// The quantiser's sampling: every pixel up to 262143 pixels, then one in
// two and so on, at most one in ten.
int PaletteSampleFactor(unsigned width, unsigned height);

}  // namespace velmora
