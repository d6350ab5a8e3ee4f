#pragma once

#include <cstdint>

#include "gui/views/SizePolicy.h"

namespace velmora {

// The two lengths views are laid out with: exactly `length`, or from
// `minimum` up without bound.
inline TPtr<TLengthPolicy> NewFixedLength(int32_t length) {
  return TPtr<TLengthPolicy>(new TFixedLength(length));
}
inline TPtr<TLengthPolicy> NewGrowingLength(int32_t minimum = 0) {
  return TPtr<TLengthPolicy>(new TDynamicLength(minimum, -1));
}

}  // namespace velmora
