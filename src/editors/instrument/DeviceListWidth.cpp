/*
 * Turns separator drags into a device list width and applies that width to the list's row and the
 * separator.
 */
#include "editors/instrument/DeviceListWidth.h"

#include <algorithm>

#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/ResizeSeparator.h"

namespace velmora {

namespace {

// Look 3 draws no bar: the open list's edge is its panel's.
constexpr TResizeSeparatorLook kOpenListLook = TResizeSeparatorLook(3);

}  // namespace

// Clamps first, then snaps: an open list at 50 dragged by -20 reaches 30 and closes to 0, a closed
// one dragged by 5 opens at 40, and 300 plus 50 stops at 320.
int32_t TDeviceListWidth::Dragged(int32_t current, int32_t delta, bool listShown) {
  const int32_t w = std::clamp(current + delta, 0, kMax);
  if (w == current) return current;
  if (!listShown) return w > 0 ? kMin : 0;
  return w >= kMin ? w : 0;
}

void TDeviceListWidth::Apply(int32_t width, TDynamicRowLayoutView& listRow,
                             TResizeSeparator& separator) {
  if (width == 0) {
    listRow.SetVisible(false);
    separator.SetLook(kSeparatorBodyShade);
    return;
  }
  listRow.SetLengths(NewFixedLength(width),
                     NewGrowingLength());
  listRow.SetVisible(true);
  separator.SetLook(kOpenListLook);
}

}  // namespace velmora
