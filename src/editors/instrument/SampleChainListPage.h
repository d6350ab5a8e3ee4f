#pragma once

#include <cstdint>

#include "gui/views/DragContent.h"

namespace velmora {

class TRackContentView;
class TScrollerView;
class TSurface;
class TView;

// What the FX mixer's and the modulation matrix's pages share: a rack of
// rows, row 0 the None row and row i + 1 entry i of the instrument's list.

// The drop marker for an absolute y: the entry whose row covers y, the
// entry count below the last row's top, else 0.
int32_t ChainListDropIndexAt(const TRackContentView& rack, int32_t y);
// Scrolls the row into the page's view in whole steps.
void ScrollChainListRowIntoView(const TScrollerView& page, TRackContentView& rack, const TView* row,
                                int32_t step);
// The marker's bar: `width` long over the marker's row, or under the last
// row for the entry count; nothing for a marker out of range.
void DrawChainListDropBar(TSurface& surface, const TRackContentView& rack, int32_t marker,
                          int32_t width);

// Entry `from` dropped at the marker: a copy is duplicated into the marker
// and selected; a move walks by neighbour swaps, the landed entry selected.
// `selectInPlace` selects an entry dropped onto its own place too.
template <typename TDuplicate, typename TSwap, typename TSelect>
void DropChainListEntry(int from, int marker, int32_t operation, bool selectInPlace,
                        TDuplicate duplicate, TSwap swap, TSelect select) {
  if (operation == kDragCopy) {
    duplicate(from, marker);
    select(marker);
  } else if (operation == kDragMove && from < marker) {
    for (int k = from; k <= marker - 2; ++k) swap(k, k + 1);
    select(marker - 1);
  } else if (operation == kDragMove && (from > marker || (from == marker && selectInPlace))) {
    for (int k = from - 1; k >= marker; --k) swap(k, k + 1);
    select(marker);
  }
}

}  // namespace velmora
