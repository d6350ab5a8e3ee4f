#pragma once

#include <vector>

#include "foundation/memory/List.h"
#include "gui/platform/surface/Geometry.h"

namespace velmora {

// Collects the changed parts of a window and merges them into a few larger
// rectangles, so that one copy to the screen covers many small changes.
class TDirtyRects {
 public:
  virtual ~TDirtyRects() = default;
  virtual void Clear() = 0;
  virtual bool IsDirty() const = 0;
  virtual void GetRects(TList<TRect>& out) const = 0;
  virtual void AddPoint(const TPoint& point) = 0;
  virtual void AddRect(const TRect& rect) = 0;
};

// Merges on bands of four scanlines: each band keeps one horizontal span and
// runs of dirty bands become one rectangle. Coordinates are relative to the
// area's top left corner. The bands are allocated once, at construction.
class TDirtyScanlines : public TDirtyRects {
 public:
  struct TAbsPoint {
    int mLeft;
    int mRight;
  };

  explicit TDirtyScanlines(const TRect& area);

  void Clear() override;
  bool IsDirty() const override;
  void GetRects(TList<TRect>& out) const override;
  // Points outside the area are ignored.
  void AddPoint(const TPoint& point) override;
  void AddRect(const TRect& rect) override;

 private:
  TRect mArea;
  int mRoundedHeight = 0;
  std::vector<TAbsPoint> mBands;
  bool mDirty = false;
};

// Grows the rectangle to the bounding box of both; an empty one takes the
// other when that has a size.
void UniteRects(TRect& rect, const TRect& other);

}  // namespace velmora
