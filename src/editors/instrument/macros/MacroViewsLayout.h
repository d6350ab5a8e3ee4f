#pragma once

#include "foundation/product/ProductMacros.h"
#include "gui/views/View.h"

namespace velmora {

// The texts the macro knob and the mappings list build with.
namespace MacroLayout {

inline TString Text(const char16_t* text) { return ExpandProductMacros(TString(text)); }

}  // namespace MacroLayout

}  // namespace velmora
