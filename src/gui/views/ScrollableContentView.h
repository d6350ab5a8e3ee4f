#pragma once

#include <cstdint>

#include "gui/views/SlideableView.h"

namespace velmora {

class TScrollerView;

// The base of every view a scroller shows: its position in the clipper is
// minus the scroll offset, so that scrolling can slide. It reaches its
// scroller as the parent of its parent; without one every scrolling
// operation does nothing and answers 0 or false. GUI role.
class TScrollableContentView : public TSlideableView {
 public:
  // Scroll speed 1: a slide covers the whole way in one step.
  TScrollableContentView();

  // ---- what subclasses refine
  virtual TSurfaceSize ConstrainedSize(const TSurfaceSize& requested) const { return requested; }
  virtual TSurfaceSize MaximumSize() const { return TSurfaceSize{0x800000, 0x800000}; }
  virtual void OnHorizontalScrollChanged() {}
  virtual void OnVerticalScrollChanged() {}
  virtual void OnContentWidthChanged() {}
  virtual void OnContentHeightChanged() {}
  // A bar appeared or disappeared and the content was fitted anew.
  virtual void OnContentRefitted() {}
  virtual void OnVisibleAreaChanged() {}

  TScrollerView* Scroller() const;
  // The scroller's clipper rectangle; empty without a scroller.
  TRect VisibleAreaRect() const;
  bool IsLargerThanVisibleArea() const;
  // Minus the position in the clipper.
  TPoint ScrollOffset() const;
  // Where a running slide ends, else the offset.
  TPoint TargetScrollOffset() const;
  // Slides when smooth scrolling is on.
  void ScrollTo(const TPoint& offset);
  // The scroll speed is above 1 and the GUI's visual effects are on.
  bool IsSmoothScrolling() const;
  // Per axis the bar's step, else a twentieth of the view (at least 1).
  TPoint ScrollStep() const;
  bool CanScrollHorizontally(int32_t delta) const;
  // At once; answers how far it moved.
  int32_t ScrollHorizontally(int32_t delta);
  // A drag's auto-scroll: `step` pixels towards the side whose `edge`
  // pixels of the visible area hold `x`; answers whether it moved.
  bool ScrollHorizontallyNearEdge(int32_t x, int32_t edge, int32_t step);
  bool CanScrollVertically(int32_t delta) const;
  int32_t ScrollVertically(int32_t delta);

  // Visible width / content width; 1 while either has no size.
  float HorizontalZoomFactor() const;
  void SetHorizontalZoomFactor(float factor);
  // Divides the content width by the factor, the offset following.
  void ZoomHorizontally(float factor);
  // The same, keeping the point at the content x where it is.
  void ZoomHorizontallyAround(float factor, int32_t contentX);

  // Absolute coordinates to content coordinates and back.
  int32_t ToContentX(int32_t x) const;
  int32_t ToContentY(int32_t y) const;
  int32_t FromContentX(int32_t contentX) const;

  bool ContainsPoint(int32_t x, int32_t y) const override;
  void OnSlid(bool xChanged, bool yChanged) override;

 private:
  bool CanScroll(bool horizontal, int32_t delta) const;
  int32_t Scroll(bool horizontal, int32_t delta);
};

}  // namespace velmora
