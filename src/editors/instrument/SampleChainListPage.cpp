/*
 * Maps between list entries and rack rows for dragging and scrolling. A drop marker runs from 0 to
 * the entry count, which is one less than the row count because of the None row.
 */
#include "editors/instrument/SampleChainListPage.h"

#include "gui/platform/surface/Surface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/ScrollerView.h"
#include "gui/widgets/RackContentView.h"

namespace velmora {

namespace {

TRect RackRowRect(const TRackContentView& rack, int32_t child) {
  return rack.Children()[child]->AbsoluteRect();
}

}  // namespace

// With the None row and 2 entries, a y over row 2 gives 1 and a y below it gives 2. Above row 1,
// or in an empty rack, the result is 0.
int32_t ChainListDropIndexAt(const TRackContentView& rack, int32_t y) {
  const int32_t count = rack.Children().Count();
  for (int32_t j = 1; j < count; ++j) {
    const TRect rect = RackRowRect(rack, j);
    if (y >= rect.mY && y < rect.mY + rect.mHeight) return j - 1;
  }
  if (count > 0 && y > RackRowRect(rack, count - 1).mY) return count - 1;
  return 0;
}

// `step` must not be 0. A row that sticks out at both ends of the view is left where it is.
void ScrollChainListRowIntoView(const TScrollerView& page, TRackContentView& rack, const TView* row,
                                int32_t step) {
  if (!row || !page.HasSize() || !rack.IsLargerThanVisibleArea()) return;
  const int32_t top = row->Position().mY;
  const int32_t bottom = top + row->Height();
  const int32_t offset = rack.ScrollOffset().mY;
  const int32_t view = page.VisibleHeight();
  int32_t target = offset;
  if (top < offset && bottom <= offset + view) {
    target = top - top % step;
  } else if (top >= offset && bottom > offset + view) {
    // Rounds up to a whole step: bottom 130, view 100 and step 20 give 20 + 130 - 10 - 100 = 40.
    target = step + bottom - (bottom - view) % step - view;
  } else {
    return;
  }
  rack.ScrollTo(TPoint{rack.ScrollOffset().mX, target});
}

void DrawChainListDropBar(TSurface& surface, const TRackContentView& rack, int32_t marker,
                          int32_t width) {
  const int32_t count = rack.Children().Count();
  if (marker < 0 || marker > count - 1) return;
  TPoint at;
  if (marker == count - 1) {
    const TRect last = RackRowRect(rack, count - 1);
    // The bar is drawn 2 above this point, so for the last row it lies just inside its lower edge.
    at = TPoint{last.mX, last.mY + last.mHeight - 1};
  } else {
    const TRect row = RackRowRect(rack, marker + 1);
    at = TPoint{row.mX, row.mY};
  }
  surface.FillRect(TRect{at.mX, at.mY - 2, width, 2},
                   ScaleColor(MainThemeColor(TSkinColors::kSelectionBack), 0.85f), 1.0f);
}

}  // namespace velmora
