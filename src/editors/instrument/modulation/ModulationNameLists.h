#pragma once

#include "foundation/memory/Array.h"
#include "foundation/text/String.h"

namespace velmora {

// The value names the modulation device views show in their pop-ups, read
// from the models' own tables. Each empties the array first. GUI role.

// "Sin", "Saw", "Pulse", "Random".
void LfoShapeNames(TArray<TString>& names);
// "Off", "Forward", "Backward", "PingPong".
void LoopModeNames(TArray<TString>& names);

}  // namespace velmora
