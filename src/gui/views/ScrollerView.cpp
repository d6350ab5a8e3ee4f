/*
 * Shows one content view through a clipper, with optional bars along the bottom and right edges
 * and a corner piece between them. Bars are tied to the scroller by linked getters and setters:
 * dragging or zooming a bar calls the setters, and changes made here reach the bars through
 * PollBars. Offsets pass through MoveContent, which clamps, snaps and places the content at minus
 * the offset. A resize lays out the clipper first, then scales the content, then lays out the
 * bars, as each step reads sizes set by the one before. Wheel events are left to an inner scroller
 * that can use them.
 */
#include "gui/views/ScrollerView.h"

#include <algorithm>
#include <cmath>

#include "gui/platform/surface/SurfaceMath.h"
#include "gui/views/ScrollableContentView.h"

namespace velmora {

namespace {

constexpr float kPageFactor = 0.75f;

int32_t RoundedScale(int32_t value, double factor) {
  return RoundHalfAway(double(value) * factor);
}

// The innermost scroller under the point below the view, topmost first.
TScrollerView* InnermostScrollerAt(TView* view, int32_t x, int32_t y) {
  const TList<TPtr<TView>>& children = view->Children();
  for (int32_t i = children.Count() - 1; i >= 0; --i) {
    TView* child = children[i].Get();
    if (!child->IsVisible() || !child->ContainsPoint(x, y)) continue;
    // The search goes deeper before testing the child itself, so a nested scroller wins over the
    // one around it. A hit child without a scroller does not end the search; the siblings beneath
    // it are tried next.
    if (TScrollerView* inner = InnermostScrollerAt(child, x, y)) return inner;
    if (auto* scroller = dynamic_cast<TScrollerView*>(child)) return scroller;
  }
  return nullptr;
}

// Returns a reference so that callers can change one axis of a point and keep the other; LengthOf
// does the same for sizes.
int32_t& CoordinateOf(TPoint& point, bool horizontal) { return horizontal ? point.mX : point.mY; }
int32_t& LengthOf(TSurfaceSize& size, bool horizontal) {
  return horizontal ? size.mWidth : size.mHeight;
}

void ContentLengthChanged(TScrollableContentView& view, bool horizontal) {
  if (horizontal) {
    view.OnContentWidthChanged();
  } else {
    view.OnContentHeightChanged();
  }
}

}  // namespace

// ---- construction

TScrollerView::TScrollerView(TScrollBarKind horizontalKind,
                             TScrollBarVisibility horizontalVisibility, TScrollBarKind verticalKind,
                             TScrollBarVisibility verticalVisibility)
    : mpClipper(new TScrollerContentClipperView(this)),
      mpCorner(new TBackgroundView(kBackgroundBackPanel)),
      mHorizontalBarKind(horizontalKind),
      mHorizontalBarVisibility(horizontalVisibility),
      mVerticalBarKind(verticalKind),
      mVerticalBarVisibility(verticalVisibility) {
  // A bar exists only if its visibility is not kScrollBarNone, so both bar members may stay null
  // for good and users must check them. Both start out zooming the content size.
  if (horizontalVisibility != kScrollBarNone) {
    mpHorizontalBar = MakeBar(kScrollBarHorizontal, horizontalKind, kZoomContentSize);
    AdoptBar(mpHorizontalBar, horizontalVisibility);
  }
  if (verticalVisibility != kScrollBarNone) {
    mpVerticalBar = MakeBar(kScrollBarVertical, verticalKind, kZoomContentSize);
    AdoptBar(mpVerticalBar, verticalVisibility);
  }
  AddChild(mpClipper);
  mpCorner->SetSize(kBarThickness, kBarThickness);
  mpCorner->SetVisible(IsHorizontalBarActive() && IsVerticalBarActive());
  AddChild(mpCorner);
}

TScrollerView::~TScrollerView() = default;

TPtr<TScrollBarBase> TScrollerView::MakeBar(TScrollBarOrientation orientation, TScrollBarKind kind,
                                            TScrollZoomMode mode) {
  const bool horizontal = orientation == kScrollBarHorizontal;
  // The bar never stores an offset of its own: it reads and writes the scroller's through this
  // link. The getters for visible and content size below work alike, and the bar kind decides
  // which of them also gets a setter.
  auto* position = new TLinkedViewValue<int>(
      this,
      TLinkedGetter<int>(
          this, horizontal ? &TScrollerView::HorizontalOffset : &TScrollerView::VerticalOffset),
      TLinkedSetter<int>(this, horizontal ? &TScrollerView::SetHorizontalOffsetDefault
                                          : &TScrollerView::SetVerticalOffsetDefault));
  const TLinkedGetter<int> visible(
      this, horizontal ? &TScrollerView::VisibleWidth : &TScrollerView::VisibleHeight);
  const TLinkedGetter<int> content(
      this, horizontal ? &TScrollerView::ContentWidth : &TScrollerView::ContentHeight);
  if (kind == kPlainScrollBar) {
    return TPtr<TScrollBarBase>(
        new TScrollBar(position, new TConstLinkedViewValue<int>(this, visible),
                       new TConstLinkedViewValue<int>(this, content), orientation, 0));
  }
  TZoomableScrollBar* bar = nullptr;
  // Here the visible size is writable and the content size constant; the other branch has it the
  // other way round. This branch links SetVisibleWidth whatever the orientation, so it is for
  // horizontal bars only: the constructor never asks for this mode, and SetHorizontalBarMode
  // passes the horizontal orientation.
  if (mode == kZoomVisibleSize) {
    bar = new TZoomableScrollBar(
        position,
        new TLinkedViewValue<int>(this, visible,
                                  TLinkedSetter<int>(this, &TScrollerView::SetVisibleWidth)),
        new TConstLinkedViewValue<int>(this, content));
  } else {
    const TLinkedSetter<int> setContent(
        this, horizontal ? &TScrollerView::SetContentWidth : &TScrollerView::SetContentHeight);
    bar = new TZoomableScrollBar(position, new TConstLinkedViewValue<int>(this, visible),
                                 new TLinkedViewValue<int>(this, content, setContent), orientation);
  }
  bar->SetDoubleClickHandler(TCallbackSlot<>(
      this, horizontal ? &TScrollerView::ResetHorizontalZoom : &TScrollerView::ResetVerticalZoom));
  return TPtr<TScrollBarBase>(bar);
}

void TScrollerView::AdoptBar(const TPtr<TScrollBarBase>& bar, TScrollBarVisibility visibility) {
  bar->SetAutoHide(visibility == kScrollBarWhenNeeded);
  bar->AddVisibilityListener(TCallbackSlot<>(this, &TScrollerView::OnBarVisibilityChanged));
  bar->SetPageFactor(kPageFactor);
  AddChild(bar);
}

// ---- offsets and sizes

int32_t TScrollerView::DefaultStep(int32_t length) {
  // A length of 400 gives 20. A length of 10 would truncate to 0, and a step of 0 could not
  // scroll, so 1 is the least.
  return std::max(int32_t(double(length) * 0.05), 1);
}

int32_t TScrollerView::VisibleWidth() const { return mpClipper ? mpClipper->Width() : 0; }
int32_t TScrollerView::VisibleHeight() const { return mpClipper ? mpClipper->Height() : 0; }
int32_t TScrollerView::ContentWidth() const { return mpContent ? mpContent->Width() : 0; }
int32_t TScrollerView::ContentHeight() const { return mpContent ? mpContent->Height() : 0; }

TRect TScrollerView::ClipperRect() const {
  // The rectangle is in absolute coordinates, so comparing two of them in NotifyVisibleRectChange
  // notices a moved clipper as well as a resized one.
  if (!mpClipper || !mpClipper->HasSize()) return TRect{};
  return mpClipper->AbsoluteRect();
}

int32_t TScrollerView::SnapOffset(int32_t offset, int32_t step, int32_t content,
                                  int32_t visible) const {
  // Content that fits gives 0 here, which pins the offset to 0.
  const int32_t most = std::max(content - visible, 0);
  if (step == 0 || step == 1) return std::clamp(offset, 0, most);
  if (offset == 0) return 0;
  if (offset >= most) return most;
  // Rounds to the nearest multiple of the step, but lets the far end be reached even when it is no
  // multiple. With step 20 and most 205, offset 47 becomes 40, while 193 rounds to 200, lies
  // within half a step of the end and becomes 205.
  int32_t snapped = step * ((offset + step / 2) / step);
  if (snapped + step / 2 >= most) snapped = most;
  if (snapped <= step / 2) snapped = 0;
  return std::clamp(snapped, 0, most);
}

void TScrollerView::SetHorizontalOffset(int32_t offset, bool smooth) {
  MoveContent(true, offset, smooth);
}

void TScrollerView::SetVerticalOffset(int32_t offset, bool smooth) {
  MoveContent(false, offset, smooth);
}

void TScrollerView::MoveContent(bool horizontal, int32_t offset, bool smooth) {
  const int32_t content = horizontal ? ContentWidth() : ContentHeight();
  const int32_t visible = horizontal ? VisibleWidth() : VisibleHeight();
  int32_t& stored = horizontal ? mHorizontalOffset : mVerticalOffset;
  // The stored offset is clamped but not snapped; only the content's position takes the snapped
  // value. Small moves can thus add up across calls until they reach the next step.
  stored = std::clamp(offset, 0, std::max(content - visible, 0));
  const int32_t step = horizontal ? mScrollStep.mX : mScrollStep.mY;
  const int32_t snapped = SnapOffset(stored, step, content, visible);
  const TPtr<TScrollableContentView> view = mpContent;
  // Starts from the target, not the current position, so that scrolling one axis keeps the end of
  // a slide already running on the other. ScrollTo relies on this for its two calls. A request for
  // the place a slide already ends at changes nothing.
  TPoint target = view ? view->TargetPosition() : TPoint{};
  if (view && CoordinateOf(target, horizontal) != -snapped) {
    if (smooth) {
      CoordinateOf(target, horizontal) = -snapped;
      view->SlideTo(target);
    } else {
      // The slide is finished before the position is read, so that the other axis keeps the
      // coordinate the slide left it with and nothing moves the view afterwards.
      view->FinishSlide();
      TPoint at = view->Position();
      CoordinateOf(at, horizontal) = -snapped;
      view->SetPositionPoint(at);
      if (horizontal) {
        view->OnHorizontalScrollChanged();
      } else {
        view->OnVerticalScrollChanged();
      }
    }
  }
  // Polls even if the content did not move, since the stored offset may have changed within one
  // step.
  PollBars();
}

void TScrollerView::SetContentWidth(int32_t width) { ResizeContent(true, width); }
void TScrollerView::SetContentHeight(int32_t height) { ResizeContent(false, height); }

void TScrollerView::ResizeContent(bool horizontal, int32_t length) {
  const TPtr<TScrollableContentView> view = mpContent;
  if (!view) return;
  const TRect clipper = ClipperRect();
  const int32_t visible = horizontal ? clipper.mWidth : clipper.mHeight;
  TSurfaceSize most = view->MaximumSize();
  TSurfaceSize size = view->Size();
  // Content is never asked to be smaller than the clipper: with 400 visible, 250 becomes 400. The
  // inner max keeps the upper bound from falling below the lower one, for which std::clamp is
  // undefined. ConstrainedSize has the last word, so the final length may differ from the request.
  LengthOf(size, horizontal) =
      std::clamp(length, visible, std::max(LengthOf(most, horizontal), visible));
  view->SetSizeFromSize(view->ConstrainedSize(size));
  ContentLengthChanged(*view, horizontal);
  PollBars();
}

void TScrollerView::ResetHorizontalZoom() {
  if (!mpContent) return;
  // Scrolls to the start first, then makes both lengths equal by changing whichever one the zoom
  // mode lets the bar change.
  SetHorizontalOffset(0, mpContent->IsSmoothScrolling());
  if (mHorizontalZoomMode == kZoomVisibleSize) {
    SetVisibleWidth(ContentWidth());
  } else {
    SetContentWidth(VisibleWidth());
  }
}

void TScrollerView::ResetVerticalZoom() {
  if (!mpContent) return;
  SetVerticalOffset(0, mpContent->IsSmoothScrolling());
  if (mVerticalZoomMode == kZoomVisibleSize) {
    SetVisibleHeight(ContentHeight());
  } else {
    SetContentHeight(VisibleHeight());
  }
}

// ---- content and settings

void TScrollerView::SetContentView(const TPtr<TScrollableContentView>& content) {
  // The old view must leave the clipper while mpContent still names it. Null just removes the
  // content. Offsets are not reset here.
  if (mpContent) mpClipper->RemoveChild(mpContent.Get());
  mpContent = content;
  if (mpContent) mpClipper->AddChild(mpContent);
}

void TScrollerView::SetScrollStep(int32_t x, int32_t y) {
  // The early return also skips the layout. Setting {1, 1} hands the steps back to UpdateBarSteps,
  // which LayoutBars calls.
  if (mScrollStep == TPoint{x, y}) return;
  mScrollStep = TPoint{x, y};
  if (mpHorizontalBar) mpHorizontalBar->SetStepSize(x);
  if (mpVerticalBar) mpVerticalBar->SetStepSize(y);
  LayoutBars();
}

void TScrollerView::SetClipperDrawMode(int32_t style) {
  mpClipper->Background()->SetStyle(style);
  mpClipper->Invalidate();
}

void TScrollerView::SetHorizontalBarMode(TScrollZoomMode mode) {
  if (mode == mHorizontalZoomMode) return;
  mHorizontalZoomMode = mode;
  // Without a bar only the mode is recorded. The local reference keeps the old bar alive after its
  // removal, since its links and inactive state are still read below.
  const TPtr<TScrollBarBase> old = mpHorizontalBar;
  if (!old) return;
  // The replacement is zoomable whatever kind the old bar was, because only that kind can change a
  // length.
  const TPtr<TScrollBarBase> bar = MakeBar(kScrollBarHorizontal, kZoomableScrollBar, mode);
  bar->SetStepSize(old->StepSize());
  bar->SetAutoHide(old->AutoHide());
  bar->SetPageFactor(old->PageFactor());
  bar->SetPosition(old->Position().mX, old->Position().mY);
  bar->SetSizeFromSize(old->Size());
  bar->AddVisibilityListener(TCallbackSlot<>(this, &TScrollerView::OnBarVisibilityChanged));
  // The new bar goes in at the old index instead of through AdoptBar, which would append it and so
  // change the order in which children overlap.
  const int32_t index = Children().IndexOf(old);
  RemoveChild(old.Get());
  // The links were created with this scroller as their owner, so they must be removed along with
  // the bar that used them.
  RemoveLinkedValue(old->PositionLink());
  RemoveLinkedValue(old->PageLink());
  RemoveLinkedValue(old->RangeLink());
  mpHorizontalBar = bar;
  InsertChild(bar, index < 0 ? Children().Count() : index);
  // In visible-size mode ZoomWithSize moves the content without touching the stored offset, so it
  // is taken anew from the real position before the offset matters again.
  if (mode == kZoomContentSize && mpContent) mHorizontalOffset = mpContent->ScrollOffset().mX;
  // The listener was added after the bar was made, so a difference in activity between the two
  // bars has to be laid out by hand.
  if (bar->IsInactive() != old->IsInactive()) OnBarVisibilityChanged();
  PollBars();
}

bool TScrollerView::IsHorizontalBarActive() const {
  return mpHorizontalBar && !mpHorizontalBar->IsInactive();
}

bool TScrollerView::IsVerticalBarActive() const {
  return mpVerticalBar && !mpVerticalBar->IsInactive();
}

bool TScrollerView::IsHorizontalThumbDragging() const {
  return mpHorizontalBar && mpHorizontalBar->IsThumbDragging();
}

// ---- layout

void TScrollerView::PollBars() {
  // Polling can run callbacks that release the scroller or swap a bar, hence this reference and
  // the local copies of the bars.
  const TPtr<TView> keep(this);
  if (const TPtr<TScrollBarBase> bar = mpHorizontalBar) bar->PollLinks();
  if (const TPtr<TScrollBarBase> bar = mpVerticalBar) bar->PollLinks();
}

void TScrollerView::LayoutClipper() {
  if (!HasSize()) return;
  // The vertical bar costs width and the horizontal bar costs height, and only while active. If
  // nothing is left, the clipper is hidden and keeps its former size.
  const int32_t width = Width() - (IsVerticalBarActive() ? kBarThickness : 0);
  const int32_t height = Height() - (IsHorizontalBarActive() ? kBarThickness : 0);
  if (width > 0 && height > 0) {
    mpClipper->SetVisible(true);
    mpClipper->SetSize(width, height);
  } else {
    mpClipper->SetVisible(false);
  }
  UpdateBarSteps();
}

void TScrollerView::LayoutBars() {
  if (!HasSize()) return;
  const TPtr<TView> keep(this);
  // Pulls the offset back when the view would show space past the content's end. With content
  // 1000, offset 600 and the visible width grown from 400 to 500, 1000 is less than 1100, so the
  // offset becomes 500. The clipper must be laid out beforehand, as VisibleWidth is its width.
  if (ContentWidth() < mHorizontalOffset + VisibleWidth()) {
    SetHorizontalOffsetDefault(std::max(ContentWidth() - VisibleWidth(), 0));
  }
  if (ContentHeight() < mVerticalOffset + VisibleHeight()) {
    SetVerticalOffsetDefault(std::max(ContentHeight() - VisibleHeight(), 0));
  }
  if (const TPtr<TScrollBarBase> bar = mpHorizontalBar) {
    const int32_t width = Width() - (IsVerticalBarActive() ? kBarThickness : 0);
    bar->SetVisible(width >= 1);
    if (width >= 1) {
      bar->SetPosition(0, Height() - kBarThickness);
      bar->SetSize(width, kBarThickness);
    }
  }
  if (const TPtr<TScrollBarBase> bar = mpVerticalBar) {
    const int32_t height = Height() - (IsHorizontalBarActive() ? kBarThickness : 0);
    bar->SetVisible(height >= 1);
    if (height >= 1) {
      bar->SetPosition(Width() - kBarThickness, 0);
      bar->SetSize(kBarThickness, height);
    }
  }
  UpdateBarSteps();
  mpCorner->SetPosition(Width() - kBarThickness, Height() - kBarThickness);
  PollBars();
}

void TScrollerView::UpdateBarSteps() {
  // A step of {1, 1} stands for automatic steps, a twentieth of the scroller's size. Any other
  // value was set through SetScrollStep and stays.
  if (mScrollStep != TPoint{1, 1}) return;
  if (mpHorizontalBar) mpHorizontalBar->SetStepSize(DefaultStep(Width()));
  if (mpVerticalBar) mpVerticalBar->SetStepSize(DefaultStep(Height()));
}

// Callers take the rectangle before they change the layout and pass it in; an unchanged one
// notifies nobody. The scroller's own hook runs first, then the content's, then the handler.
void TScrollerView::NotifyVisibleRectChange(const TRect& before) {
  const TRect after = ClipperRect();
  if (after == before) return;
  OnVisibleRectChanged(after);
  if (const TPtr<TScrollableContentView> view = mpContent) view->OnVisibleAreaChanged();
  mVisibleAreaHandler();
}

void TScrollerView::OnBarVisibilityChanged() {
  const TPtr<TView> keep(this);
  const TRect before = ClipperRect();
  // A bar coming or going changes the room for the content, so the clipper is laid out before the
  // bars, and the content is constrained again only once both are settled.
  LayoutClipper();
  LayoutBars();
  if (const TPtr<TScrollableContentView> view = mpContent) {
    view->SetSizeFromSize(view->ConstrainedSize(view->Size()));
    view->OnContentRefitted();
  }
  NotifyVisibleRectChange(before);
  mpCorner->SetVisible(IsHorizontalBarActive() && IsVerticalBarActive());
}

void TScrollerView::ZoomWithSize(bool horizontal, double factor) {
  const TPtr<TScrollableContentView> view = mpContent;
  if (!view) return;
  const TScrollZoomMode mode = horizontal ? mHorizontalZoomMode : mVerticalZoomMode;
  if (mode == kZoomContentSize) {
    // Through the virtual setters, which subclasses refine. The content
    // is scaled before the offset: an offset scaled first would be clamped
    // against the old width and a view scrolled far would jump back.
    const int32_t offset = horizontal ? mHorizontalOffset : mVerticalOffset;
    if (horizontal) {
      SetContentWidth(RoundedScale(ContentWidth(), factor));
      SetHorizontalOffsetDefault(RoundedScale(offset, factor));
    } else {
      SetContentHeight(RoundedScale(ContentHeight(), factor));
      SetVerticalOffsetDefault(RoundedScale(offset, factor));
    }
    return;
  }
  // The clipper already has its new size here, so only the content follows: at factor 1.5 a
  // position of -300 becomes -450 and a width of 1000 becomes 1500. This keeps the same part in
  // view, and the stored offset is left alone.
  TPoint at = view->Position();
  CoordinateOf(at, horizontal) = RoundedScale(CoordinateOf(at, horizontal), factor);
  view->SetPositionPoint(at);
  TSurfaceSize size = view->Size();
  LengthOf(size, horizontal) = RoundedScale(LengthOf(size, horizontal), factor);
  view->SetSizeFromSize(view->ConstrainedSize(size));
  ContentLengthChanged(*view, horizontal);
}

void TScrollerView::OnResized() {
  const TPtr<TView> keep(this);
  const TRect before = ClipperRect();
  LayoutClipper();
  // The check for a positive last size skips the first layout, which has nothing to scale from and
  // would divide by zero. Only an axis with a zoomable bar scales: going from 500 to 600 wide
  // gives 1.2. A missing bar fails the cast.
  if (mLastSize.mWidth > 0 && Width() != mLastSize.mWidth &&
      dynamic_cast<TZoomableScrollBar*>(mpHorizontalBar.Get())) {
    ZoomWithSize(true, double(Width()) / double(mLastSize.mWidth));
  }
  if (mLastSize.mHeight > 0 && Height() != mLastSize.mHeight &&
      dynamic_cast<TZoomableScrollBar*>(mpVerticalBar.Get())) {
    ZoomWithSize(false, double(Height()) / double(mLastSize.mHeight));
  }
  mLastSize = Size();
  if (const TPtr<TScrollableContentView> view = mpContent) {
    // Content that has no size yet fills the clipper.
    const TSurfaceSize size = view->HasSize() ? view->Size() : mpClipper->Size();
    view->SetSizeFromSize(view->ConstrainedSize(size));
  }
  LayoutBars();
  NotifyVisibleRectChange(before);
}

void TScrollerView::OnChildResized(TView* child) {
  // The content is the clipper's child, so its resizes arrive through the clipper. Other children
  // are ignored, as LayoutBars itself resizes the bars.
  if (child && child == mpContent.Get()) LayoutBars();
}

void TScrollerView::OnChildMoved(TView* /*child*/) {}

// ---- the wheel

bool TScrollerView::InnerScrollerOwnsWheel(int32_t x, int32_t y) {
  TScrollerView* inner = InnermostScrollerAt(this, x, y);
  // Only the innermost scroller is asked. If its wheel scrolling is off or its content fits, this
  // scroller takes the wheel, even when another one lies between them.
  if (!inner || inner == this || !inner->mWheelScrolling) return false;
  const TScrollableContentView* view = inner->ContentView();
  return view && view->IsLargerThanVisibleArea();
}

bool TScrollerView::WheelScroll(bool vertical, int32_t direction) {
  // Callers have checked that there is content.
  const TPtr<TScrollableContentView> view = mpContent;
  const TPoint step = view->ScrollStep();
  const int32_t delta = direction * (vertical ? step.mY : step.mX);
  if (vertical) {
    // At the end of the way nothing moves, but the wheel still counts as handled if the content
    // could scroll back. Content that fits can go neither way and answers false.
    if (!view->CanScrollVertically(delta)) return view->CanScrollVertically(-delta);
    view->ScrollVertically(delta);
    return true;
  }
  if (!view->CanScrollHorizontally(delta)) return view->CanScrollHorizontally(-delta);
  view->ScrollHorizontally(delta);
  return true;
}

bool TScrollerView::OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) {
  if (!mpContent || InnerScrollerOwnsWheel(x, y) || !mWheelScrolling) return false;
  // With both bars the plain wheel scrolls sideways and Alt makes it vertical. With a single bar
  // the wheel follows that bar, with or without Alt.
  const bool vertical = mpVerticalBar && (!mpHorizontalBar || (flags & kMouseFlagAlt));
  return WheelScroll(vertical, -1);
}

bool TScrollerView::OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) {
  if (!mpContent || InnerScrollerOwnsWheel(x, y) || !mWheelScrolling) return false;
  const bool vertical = mpVerticalBar && (!mpHorizontalBar || (flags & kMouseFlagAlt));
  return WheelScroll(vertical, 1);
}

bool TScrollerView::OnMouseWheelLeft(int32_t x, int32_t y, int32_t flags) {
  if (!mpContent || !mWheelScrolling || InnerScrollerOwnsWheel(x, y) || !mpHorizontalBar) {
    return false;
  }
  // The sideways wheel is the mirror image: with both bars it scrolls vertically, and Alt makes it
  // horizontal.
  return WheelScroll(mpVerticalBar && !(flags & kMouseFlagAlt), -1);
}

bool TScrollerView::OnMouseWheelRight(int32_t x, int32_t y, int32_t flags) {
  if (!mpContent || !mWheelScrolling || InnerScrollerOwnsWheel(x, y) || !mpHorizontalBar) {
    return false;
  }
  return WheelScroll(mpVerticalBar && !(flags & kMouseFlagAlt), 1);
}

// ---- TScrollerContentClipperView

TScrollerContentClipperView::TScrollerContentClipperView(TScrollerView* scroller)
    : mpBackground(new TBackgroundView(kBackgroundBodyPanel)), mScroller(scroller) {}

void TScrollerContentClipperView::Draw(TSurface& surface) {
  mpBackground->DrawStyle(surface, AbsoluteRect());
}

bool TScrollerContentClipperView::IsOpaqueInRect(const TRect& rect) const {
  // Either the background style or the base view's own test is enough to call the area covered.
  return mpBackground->IsOpaqueForStyle(AbsoluteRect(), rect) || TView::IsOpaqueInRect(rect);
}

void TScrollerContentClipperView::OnChildResized(TView* child) {
  // Passes the notice on because the scroller is not the content's direct parent; it is dropped if
  // the scroller pointer is null.
  if (TScrollerView* scroller = mScroller.Get()) scroller->OnChildResized(child);
}

void TScrollerContentClipperView::OnChildMoved(TView* child) {
  if (TScrollerView* scroller = mScroller.Get()) scroller->OnChildMoved(child);
}

}  // namespace velmora
