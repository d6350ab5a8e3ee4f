#pragma once

#include "foundation/memory/List.h"
#include "foundation/text/String.h"

namespace velmora {

// The patterns of the multi-sample files the program reads ("*.sfz").
TStringList MultiSampleFileWildcards();

}  // namespace velmora
