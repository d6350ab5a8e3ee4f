#pragma once

#include <cstdint>

namespace velmora {

class TDynamicRowLayoutView;
class TResizeSeparator;

// The device list beside the Effects and Modulation panes' chains: its
// width follows the separator's drags between 40 and 320, 0 is closed.
struct TDeviceListWidth {
  static constexpr int32_t kMin = 40;
  static constexpr int32_t kMax = 320;

  // The width after a drag by delta: below the minimum an open list
  // closes, and any drag opening a closed list gives the minimum.
  static int32_t Dragged(int32_t current, int32_t delta, bool listShown);
  // Shows the list's row at the width (hides it at 0) and gives the
  // separator the matching look.
  static void Apply(int32_t width, TDynamicRowLayoutView& listRow, TResizeSeparator& separator);
};

}  // namespace velmora
