#pragma once

#include <cstdint>

namespace velmora {

// The space a layout keeps free inside its edges.
struct TViewMargins {
  int32_t mLeft = 0;
  int32_t mRight = 0;
  int32_t mTop = 0;
  int32_t mBottom = 0;
  bool operator==(const TViewMargins&) const = default;
};

}  // namespace velmora
