#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

class TButton;

// The 18 x 18 auto-repeating icon button under the FX mixer's and the
// modulation matrix's lists that inserts or deletes an entry.
TPtr<TButton> ChainListIconButton(const char16_t* icon, int32_t drawKind, const char16_t* toolTip);

}  // namespace velmora
