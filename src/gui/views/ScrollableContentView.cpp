/*
 * Lets a view act as the content of a scroller by asking the scroller two levels up and
 * translating between its offsets and this view's position. Requests to scroll or zoom go to the
 * scroller's offset and width setters, which may clamp them, so Scroll and ZoomHorizontally read
 * the outcome back instead of trusting the request. Methods that call those setters hold a
 * reference to the scroller meanwhile, because the setters run hooks that could drop it.
 */
#include "gui/views/ScrollableContentView.h"

#include <algorithm>

#include "gui/platform/events/GuiPreferenceValues.h"
#include "gui/views/ScrollerView.h"

namespace velmora {

// Smooth scrolling stays off until a higher speed is set, since IsSmoothScrolling asks for more
// than 1.
TScrollableContentView::TScrollableContentView() { SetScrollSpeed(1.0f); }

TScrollerView* TScrollableContentView::Scroller() const {
  TView* clipper = Parent();
  // The direct parent is the clipper. The cast gives null when the grandparent is missing or is
  // some other kind of view, so callers must check.
  return clipper ? dynamic_cast<TScrollerView*>(clipper->Parent()) : nullptr;
}

TRect TScrollableContentView::VisibleAreaRect() const {
  const TScrollerView* scroller = Scroller();
  return scroller ? scroller->ClipperRect() : TRect{};
}

bool TScrollableContentView::IsLargerThanVisibleArea() const {
  const TRect visible = VisibleAreaRect();
  return HasSize() && (Width() > visible.mWidth || Height() > visible.mHeight);
}

TPoint TScrollableContentView::ScrollOffset() const {
  return TPoint{-Position().mX, -Position().mY};
}

TPoint TScrollableContentView::TargetScrollOffset() const {
  const TPoint target = TargetPosition();
  return TPoint{-target.mX, -target.mY};
}

bool TScrollableContentView::IsSmoothScrolling() const {
  const TGuiPreferenceValues* preferences = TGuiPreferenceValues::Instance();
  return ScrollSpeed() > 1.0f && preferences && preferences->VisualEffects();
}

void TScrollableContentView::ScrollTo(const TPoint& offset) {
  TScrollerView* scroller = Scroller();
  if (!scroller) return;
  const TPtr<TView> keep(scroller);
  const bool smooth = IsSmoothScrolling();
  scroller->SetHorizontalOffset(offset.mX, smooth);
  scroller->SetVerticalOffset(offset.mY, smooth);
}

TPoint TScrollableContentView::ScrollStep() const {
  const TScrollerView* scroller = Scroller();
  if (!scroller) return TPoint{};
  const TScrollBarBase* horizontal = scroller->HorizontalBar();
  const TScrollBarBase* vertical = scroller->VerticalBar();
  // An axis without a bar derives its step from the content's own length: a width of 2000 gives
  // 100.
  return TPoint{horizontal ? horizontal->StepSize() : TScrollerView::DefaultStep(Width()),
                vertical ? vertical->StepSize() : TScrollerView::DefaultStep(Height())};
}

bool TScrollableContentView::CanScrollHorizontally(int32_t delta) const {
  return CanScroll(true, delta);
}

bool TScrollableContentView::ScrollHorizontallyNearEdge(int32_t x, int32_t edge, int32_t step) {
  const TRect visible = VisibleAreaRect();
  int32_t delta = 0;
  // With a visible area from x 100 to 500 and an edge of 20, x 110 scrolls by -step, x 490 by
  // +step, and x 300 not at all.
  if (x < visible.mX + edge) {
    delta = -step;
  } else if (x > visible.mX + visible.mWidth - edge) {
    delta = step;
  }
  if (delta == 0 || !CanScrollHorizontally(delta)) return false;
  ScrollHorizontally(delta);
  return true;
}

bool TScrollableContentView::CanScrollVertically(int32_t delta) const {
  return CanScroll(false, delta);
}

bool TScrollableContentView::CanScroll(bool horizontal, int32_t delta) const {
  const TScrollerView* scroller = Scroller();
  if (!scroller || delta == 0) return false;
  const int32_t offset = horizontal ? scroller->HorizontalOffset() : scroller->VerticalOffset();
  // Only the sign of delta counts: the answer is true if there is any room that way, even less
  // than delta.
  if (delta < 0) return offset > 0;
  if (horizontal) return offset < scroller->ContentWidth() - scroller->VisibleWidth();
  return offset < scroller->ContentHeight() - scroller->VisibleHeight();
}

int32_t TScrollableContentView::ScrollHorizontally(int32_t delta) { return Scroll(true, delta); }

int32_t TScrollableContentView::ScrollVertically(int32_t delta) { return Scroll(false, delta); }

int32_t TScrollableContentView::Scroll(bool horizontal, int32_t delta) {
  TScrollerView* scroller = Scroller();
  if (!scroller) return 0;
  const TPtr<TView> keep(scroller);
  if (horizontal) {
    const int32_t before = scroller->HorizontalOffset();
    scroller->SetHorizontalOffsetDefault(before + delta);
    // The distance comes from the offset read again, so a request of 30 that takes the offset from
    // 90 to its end at 100 answers 10.
    return scroller->HorizontalOffset() - before;
  }
  const int32_t before = scroller->VerticalOffset();
  scroller->SetVerticalOffsetDefault(before + delta);
  return scroller->VerticalOffset() - before;
}

float TScrollableContentView::HorizontalZoomFactor() const {
  const TScrollerView* scroller = Scroller();
  if (!scroller) return 1.0f;
  const int32_t visible = scroller->VisibleWidth();
  const int32_t content = scroller->ContentWidth();
  if (visible <= 0 || content <= 0) return 1.0f;
  return float(visible) / float(content);
}

void TScrollableContentView::SetHorizontalZoomFactor(float factor) {
  const float current = HorizontalZoomFactor();
  // Written as negated comparisons so that NaN is refused too. With 400 of 1600 visible the
  // current factor is 0.25; asking for 0.5 zooms by 2, which leaves a content width of 800.
  if (!(factor > 0.0f) || !(current > 0.0f)) return;
  ZoomHorizontally(factor / current);
}

void TScrollableContentView::ZoomHorizontally(float factor) {
  TScrollerView* scroller = Scroller();
  // An unsized content has nothing to scale.
  if (!scroller || !HasSize() || !(factor > 0.0f)) return;
  const TPtr<TView> keep(scroller);
  const int32_t oldWidth = scroller->ContentWidth();
  scroller->SetContentWidth(int32_t(float(oldWidth) / factor));
  // The setter clamps and the view may constrain the size, so the ratio uses the width really
  // reached. A factor of 0.5 takes 1000 to 2000, the ratio is 0.5, and an offset of 300 becomes
  // 600.
  const int32_t newWidth = scroller->ContentWidth();
  if (newWidth <= 0 || oldWidth <= 0) return;
  const double ratio = double(oldWidth) / double(newWidth);
  scroller->SetHorizontalOffsetDefault(int32_t(double(scroller->HorizontalOffset()) / ratio));
}

void TScrollableContentView::ZoomHorizontallyAround(float factor, int32_t contentX) {
  TScrollerView* scroller = Scroller();
  if (!scroller || !HasSize()) return;
  const TPtr<TView> keep(scroller);
  const int32_t oldWidth = Width();
  // Taken before zooming, because ZoomHorizontally moves the offset itself. For contentX 500 and a
  // width going from 1000 to 2000, the point moves by 500, so an offset of 300 becomes 800 and the
  // point stays 200 from the left edge.
  const int32_t offset = scroller->HorizontalOffset();
  ZoomHorizontally(factor);
  const double moved = double(contentX) / double(oldWidth) * double(Width() - oldWidth);
  scroller->SetHorizontalOffsetDefault(offset + int32_t(moved + 0.5));
}

int32_t TScrollableContentView::ToContentX(int32_t x) const {
  const TScrollerView* scroller = Scroller();
  if (!scroller) return 0;
  // Uses the offset a running slide will end at, not the one on screen. With offset 300 and the
  // scroller at 50, x 120 gives 370, and FromContentX turns 370 back into 120.
  return TargetScrollOffset().mX + x - scroller->AbsoluteOrigin().mX;
}

int32_t TScrollableContentView::ToContentY(int32_t y) const {
  const TScrollerView* scroller = Scroller();
  if (!scroller) return 0;
  return TargetScrollOffset().mY + y - scroller->AbsoluteOrigin().mY;
}

int32_t TScrollableContentView::FromContentX(int32_t contentX) const {
  const TScrollerView* scroller = Scroller();
  if (!scroller) return 0;
  return contentX - TargetScrollOffset().mX + scroller->AbsoluteOrigin().mX;
}

bool TScrollableContentView::ContainsPoint(int32_t x, int32_t y) const {
  if (!TSlideableView::ContainsPoint(x, y)) return false;
  // Content can reach beyond the clipper, so parts scrolled out of view must not count as hit.
  return !Scroller() || RectContains(VisibleAreaRect(), TPoint{x, y});
}

void TScrollableContentView::OnSlid(bool xChanged, bool yChanged) {
  // Slides report here; the scroller's immediate moves call the same hooks directly.
  if (xChanged) OnHorizontalScrollChanged();
  if (yChanged) OnVerticalScrollChanged();
}

}  // namespace velmora
