#pragma once

#include <cstdint>

#include "foundation/product/ProductMacros.h"
#include "gui/views/View.h"

namespace velmora {

// The lengths and texts the macro knob and the mappings list build with.
namespace MacroLayout {

inline TPtr<TLengthPolicy> Fixed(int32_t length) {
  return TPtr<TLengthPolicy>(new TFixedLength(length));
}
// From the minimum, unbounded.
inline TPtr<TLengthPolicy> From(int32_t minimum) {
  return TPtr<TLengthPolicy>(new TDynamicLength(minimum, -1));
}
inline TString Text(const char16_t* text) { return ExpandProductMacros(TString(text)); }

}  // namespace MacroLayout

}  // namespace velmora
