/*
 * Shows and edits a position, a page and a range that live in linked values, through a bar and a
 * thumb track that covers it. The concrete constructors bind the links first and then install the
 * track. The track stores no thumb place: it derives one from the bar's current numbers for each
 * paint, press or drag, and converts pixels back into range units with the same geometry. Edits go
 * through SetScrollPosition and SetPageSize into the links, and change notifications from the
 * links come back through OnLinkChanged, which updates auto-hide and repaints the thumb.
 */
#include "gui/views/ScrollBar.h"

#include <algorithm>
#include <cmath>

#include "gui/platform/surface/SurfaceMath.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"

namespace velmora {

namespace {

// Upper bound for a rescaled range, one below the largest int32_t, so the rounded double still
// fits the integer link.
constexpr int32_t kLargestRange = 2147483646;

}  // namespace

// ---- TScrollBarBase

TScrollBarBase::TScrollBarBase(int32_t backgroundStyle)
    : mpBackground(new TBackgroundView(backgroundStyle)) {
  AddChild(mpBackground);
}

TScrollBarBase::~TScrollBarBase() = default;

// The members must be stored before anything is observed, because PageLink and RangeLink pick the
// link in use from them.
void TScrollBarBase::BindLinks(TLinkedViewValue<int>* position,
                               TConstLinkedViewValue<int>* constPage, TLinkedViewValue<int>* page,
                               TConstLinkedViewValue<int>* constRange,
                               TLinkedViewValue<int>* range) {
  mPosition = position;
  mConstPage = constPage;
  mPage = page;
  mConstRange = constRange;
  mRange = range;
  ObserveLink(position);
  ObserveLink(PageLink());
  ObserveLink(RangeLink());
}

void TScrollBarBase::ObserveLink(TObservable* link) {
  if (link) link->AddObserver(this, &TScrollBarBase::OnLinkChanged, kDeliverDirect);
}

void TScrollBarBase::SetThumbTrack(const TPtr<TScrollBarButtonBase>& track) {
  mpThumbTrack = track;
  AddChild(track);
}

// The read-only form wins if both are set. It is null once its weak pointer has lost the link, and
// the writable form is then tried.
TConstLinkedViewValue<int>* TScrollBarBase::PageLink() const {
  if (TConstLinkedViewValue<int>* link = mConstPage.Get()) return link;
  return mPage.Get();
}

TConstLinkedViewValue<int>* TScrollBarBase::RangeLink() const {
  if (TConstLinkedViewValue<int>* link = mConstRange.Get()) return link;
  return mRange.Get();
}

int32_t TScrollBarBase::PageSize() const { return LinkValue(PageLink()); }
int32_t TScrollBarBase::Range() const { return LinkValue(RangeLink()); }

void TScrollBarBase::SetScrollPosition(int32_t position) {
  TLinkedViewValue<int>* link = mPosition.Get();
  if (!link) return;
  // With range 100 and page 30 a request for 90 becomes 70. When the page is larger than the
  // range, the upper bound is 0, which also keeps the clamp's bounds in order.
  const int32_t most = std::max(Range() - PageSize(), 0);
  link->ForceValue(std::clamp(position, 0, most));
}

// A writable page link is simply written. Otherwise the page is fixed and the range is scaled by
// the inverse factor, which needs a writable range and a read-only page. With page 50, range 200
// and position 40, asking for 100 gives factor 2, so the range becomes 100 and the position 20,
// while the page stays 50.
void TScrollBarBase::SetPageSize(int32_t page) {
  if (TLinkedViewValue<int>* pageLink = mPage.Get()) {
    pageLink->ForceValue(page);
    return;
  }
  TLinkedViewValue<int>* rangeLink = mRange.Get();
  if (!rangeLink || !mConstPage.Get()) return;
  const int32_t oldPage = PageSize();
  const int32_t oldRange = Range();
  // A zoom needs a range and a page to scale; a page of 0 or less asked
  // for would make the range infinite.
  if (oldPage <= 0 || oldRange <= 0 || page <= 0) return;
  const double factor = double(page) / double(oldPage);
  if (factor == 1.0) return;
  const double range = std::clamp(double(oldRange) / factor, 0.0, double(kLargestRange));
  // Read before the range is written, so that it belongs to oldRange, the range it is scaled from
  // below.
  const int32_t position = ScrollPosition();
  rangeLink->ForceValue(RoundHalfAway(range));
  // Read back instead of reusing the computed value, so the position is scaled to the range the
  // link really reports.
  const int32_t newRange = Range();
  TLinkedViewValue<int>* positionLink = mPosition.Get();
  if (newRange <= 0 || !positionLink) return;
  positionLink->ForceValue(RoundHalfAway(double(position) / (double(oldRange) / double(newRange))));
}

void TScrollBarBase::SetAutoHide(bool autoHide) {
  mAutoHide = autoHide;
  UpdateVisibility();
}

bool TScrollBarBase::IsThumbDragging() const { return mpThumbTrack && mpThumbTrack->IsDragging(); }

// A range equal to the page already counts as fitting. The children's visibility is set on every
// call, even when the state did not flip, while listeners and the repaint wait for a flip.
void TScrollBarBase::UpdateVisibility() {
  const bool hidden = mAutoHide && Range() <= PageSize();
  mpBackground->SetVisible(!hidden);
  if (mpThumbTrack) mpThumbTrack->SetVisible(!hidden);
  if (hidden == mHidden) return;
  mHidden = hidden;
  // A listener may drop the last reference to this bar or change the listener list. The extra
  // reference keeps the bar alive until Invalidate, and the loop runs over its own list.
  const TPtr<TView> keep(this);
  const TList<TListener> listeners = mVisibilityListeners;
  for (const TListener& listener : listeners) listener();
  Invalidate();
}

void TScrollBarBase::PollLinks() {
  if (TConstLinkedViewValue<int>* link = mPosition.Get()) link->OnSourceChanged();
  if (TConstLinkedViewValue<int>* link = PageLink()) link->OnSourceChanged();
  if (TConstLinkedViewValue<int>* link = RangeLink()) link->OnSourceChanged();
}

void TScrollBarBase::OnLinkChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // Whether the range fits the page does not depend on the position, so a pure scroll skips the
  // auto-hide check and only repaints the thumb.
  if (sender != static_cast<TObservable*>(mPosition.Get())) UpdateVisibility();
  if (mpThumbTrack) mpThumbTrack->Invalidate();
}

// Up moves towards 0. The event counts as handled even at the end of the range, where the clamp
// leaves the position as it was.
bool TScrollBarBase::OnMouseWheelUp(int32_t, int32_t, int32_t) {
  ScrollBy(-mStepSize);
  return true;
}

bool TScrollBarBase::OnMouseWheelDown(int32_t, int32_t, int32_t) {
  ScrollBy(mStepSize);
  return true;
}

// While auto-hide has the bar hidden it contains no point, although the view keeps its size.
bool TScrollBarBase::ContainsPoint(int32_t x, int32_t y) const {
  return TControl::ContainsPoint(x, y) && !IsInactive();
}

void TScrollBarBase::OnResized() {
  TControl::OnResized();
  // Both children span the whole bar. The track's own width or height therefore serves as the
  // track length in Geometry.
  mpBackground->SetSize(Width(), Height());
  if (mpThumbTrack) {
    mpThumbTrack->SetPosition(0, 0);
    mpThumbTrack->SetSize(Width(), Height());
  }
  UpdateVisibility();
}

void TScrollBarBase::OnEnabledChanged() {
  if (mpThumbTrack) mpThumbTrack->SetEnabled(IsEnabled());
}

// ---- TScrollBar and TZoomableScrollBar

TScrollBar::TScrollBar(TLinkedViewValue<int>* position, TConstLinkedViewValue<int>* page,
                       TConstLinkedViewValue<int>* range, TScrollBarOrientation orientation,
                       int32_t backgroundStyle)
    : TScrollBarBase(backgroundStyle) {
  BindLinks(position, page, nullptr, range, nullptr);
  SetThumbTrack(TPtr<TScrollBarButtonBase>(new TScrollBarButton(this)));
  SetOrientation(orientation);
  if (orientation == kScrollBarHorizontal) {
    SetSize(60, 18);
  } else {
    SetSize(18, 60);
  }
}

TZoomableScrollBar::TZoomableScrollBar(TLinkedViewValue<int>* position, TLinkedViewValue<int>* page,
                                       TConstLinkedViewValue<int>* range)
    : TScrollBarBase(0) {
  // Only the page is writable here, so SetPageSize takes its first branch and the range stays
  // untouched.
  BindLinks(position, nullptr, page, range, nullptr);
  SetThumbTrack(TPtr<TScrollBarButtonBase>(new TZoomableScrollBarButton(this)));
  SetOrientation(kScrollBarHorizontal);
}

TZoomableScrollBar::TZoomableScrollBar(TLinkedViewValue<int>* position,
                                       TConstLinkedViewValue<int>* page,
                                       TLinkedViewValue<int>* range,
                                       TScrollBarOrientation orientation)
    : TScrollBarBase(1) {
  // Only the range is writable here, so SetPageSize rescales the range and the position around a
  // fixed page.
  BindLinks(position, page, nullptr, nullptr, range);
  SetThumbTrack(TPtr<TScrollBarButtonBase>(new TZoomableScrollBarButton(this)));
  SetOrientation(orientation);
}

// ---- TScrollBarButtonBase

TScrollBarButtonBase::TScrollBarButtonBase(TScrollBarBase* bar) : mBar(bar) {}

bool TScrollBarButtonBase::IsHorizontal() const {
  const TScrollBarBase* bar = Bar();
  return !bar || bar->Orientation() == kScrollBarHorizontal;
}

int32_t TScrollBarButtonBase::AxisOf(int32_t x, int32_t y) const { return IsHorizontal() ? x : y; }

// Works out the thumb twice, with and without the minimum length. On a 200 pixel track with range
// 1000, page 100, position 450 and a minimum of 40, the unclamped thumb is 20 long and starts at
// 90, the drawn one is 40 long and starts at 80, and one pixel stands for 5 units. If the page
// covers the range, the thumb fills the track.
TThumbGeometry TScrollBarButtonBase::Geometry() const {
  TThumbGeometry geometry;
  const bool horizontal = IsHorizontal();
  const int32_t length = horizontal ? Width() : Height();
  geometry.mTrackStart = horizontal ? AbsoluteOrigin().mX : AbsoluteOrigin().mY;
  geometry.mTrackLength = length;
  const TScrollBarBase* bar = Bar();
  const int32_t range = bar ? bar->Range() : 0;
  const int32_t page = bar ? bar->PageSize() : 0;
  const int32_t position = bar ? bar->ScrollPosition() : 0;
  const bool partial = page < range && range > 0;
  int32_t unclamped = length;
  if (partial) unclamped = RoundHalfAway(double(page) / double(range) * double(length));
  unclamped = std::max(unclamped, 0);
  const int32_t thumb = std::max(unclamped, MinimumThumbLength());
  // Spreads the scrollable units, range - page, over the pixels the thumb leaves free. The early
  // return keeps the divisor above 0, and a thumb longer than the track starts at 0.
  const auto startFor = [&](int32_t thumbLength) {
    if (!partial) return 0;
    const int32_t room = std::max(length - thumbLength, 0);
    const double start = double(length - thumbLength) * double(position) / double(range - page);
    return std::clamp(RoundHalfAway(start), 0, room);
  };
  geometry.mLength = thumb;
  geometry.mStart = geometry.mTrackStart + startFor(thumb);
  geometry.mUnclampedLength = unclamped;
  geometry.mUnclampedStart = geometry.mTrackStart + startFor(unclamped);
  // A view without area gets scale 1, which avoids dividing by a length of 0.
  geometry.mScale = (Width() <= 0 || Height() <= 0) ? 1.0 : double(range) / double(length);
  return geometry;
}

bool TScrollBarButtonBase::IsOnThumb(int32_t x, int32_t y, const TThumbGeometry& geometry) const {
  const int32_t along = AxisOf(x, y);
  const int32_t across = IsHorizontal() ? y - AbsoluteOrigin().mY : x - AbsoluteOrigin().mX;
  const int32_t thickness = IsHorizontal() ? Height() : Width();
  return along >= geometry.mStart && along < geometry.mStart + geometry.mLength && across >= 0 &&
         across < thickness;
}

TRect TScrollBarButtonBase::SpanRect(int32_t start, int32_t length) const {
  const TRect track = AbsoluteRect();
  if (IsHorizontal()) return TRect{start, track.mY, length, track.mHeight};
  return TRect{track.mX, start, track.mWidth, length};
}

// The press offset is measured from the unclamped start, because that start times the scale gives
// back the position. In the example at Geometry, a press at 95 has offset 5, and (95 - 5) * 5 is
// the current 450. Measured from the drawn start at 80, the same press would jump to 400.
int32_t TScrollBarButtonBase::PositionAt(int32_t coordinate, const TThumbGeometry& geometry) const {
  return RoundHalfAway(double(coordinate - mPressOffset - geometry.mTrackStart) * geometry.mScale);
}

void TScrollBarButtonBase::SetThumbHovered(bool hovered) {
  if (hovered == mThumbHovered) return;
  mThumbHovered = hovered;
  Invalidate();
}

bool TScrollBarButtonBase::WantsMouseCapture(int32_t, int32_t, int32_t) {
  const TScrollBarBase* bar = Bar();
  return bar && !bar->IsInactive() && IsEnabled();
}

void TScrollBarButtonBase::OnCaptureStarted(int32_t x, int32_t y, int32_t) {
  const TThumbGeometry geometry = Geometry();
  const int32_t coordinate = AxisOf(x, y);
  // A press beside the thumb still holds the capture but starts no drag, which leaves it to
  // OnMouseUp to page.
  mDragging = coordinate >= geometry.mStart && coordinate < geometry.mStart + geometry.mLength;
  if (!mDragging) return;
  mPressOffset = coordinate - geometry.mUnclampedStart;
  mEndOffset = geometry.mUnclampedStart + geometry.mUnclampedLength - coordinate;
}

void TScrollBarButtonBase::RebasePress(int32_t coordinate) {
  const TThumbGeometry geometry = Geometry();
  mPressOffset = coordinate - geometry.mUnclampedStart;
  mEndOffset = geometry.mUnclampedStart + geometry.mUnclampedLength - coordinate;
}

void TScrollBarButtonBase::OnCaptureEnded(int32_t x, int32_t y, int32_t) {
  SetCursor(TCursor::kDefaultCursor);
  if (!ContainsPoint(x, y)) SetThumbHovered(false);
  mDragging = false;
}

bool TScrollBarButtonBase::OnMouseUp(int32_t x, int32_t y, int32_t flags) {
  TScrollBarBase* bar = Bar();
  // Paging needs the capture to be held still and the release to lie inside the track, so a press
  // that began elsewhere does not page.
  if (!bar || bar->IsInactive() || !HoldsMouseCapture(this) || !ContainsPoint(x, y)) return false;
  // Releasing a dragged thumb must not page as well, and a repeated click is left out too.
  if (IsRepeatedClick(flags) || mDragging) return false;
  const TThumbGeometry geometry = Geometry();
  const int32_t coordinate = AxisOf(x, y);
  // The page factor scales the jump: a page of 100 with factor 0.5 moves by 50 units.
  const double page = double(bar->PageSize()) * double(bar->PageFactor());
  const TPtr<TView> keep(this);
  if (coordinate > geometry.mStart + geometry.mLength &&
      coordinate < geometry.mTrackStart + geometry.mTrackLength) {
    bar->ScrollBy(RoundHalfAway(page));
    return true;
  }
  if (coordinate > geometry.mTrackStart && coordinate < geometry.mStart) {
    bar->ScrollBy(RoundHalfAway(-page));
    return true;
  }
  return false;
}

void TScrollBarButtonBase::OnMouseEnter(int32_t x, int32_t y, int32_t) {
  UpdateCursorAt(x, y);
  // While another view holds the capture, a pointer passing over does not light up the thumb.
  if ((!HasMouseCapture() || HoldsMouseCapture(this)) && IsEnabled()) SetThumbHovered(true);
}

void TScrollBarButtonBase::OnMouseLeave(int32_t, int32_t, int32_t) {
  SetCursor(TCursor::kDefaultCursor);
  SetThumbHovered(false);
}

// ---- TScrollBarButton

TScrollBarButton::TScrollBarButton(TScrollBar* bar) : TScrollBarButtonBase(bar), mScrollBar(bar) {}

bool TScrollBarButton::OnMouseDrag(int32_t x, int32_t y, int32_t) {
  TScrollBarBase* bar = Bar();
  if (!IsDragging() || !bar) return false;
  // Keeps the highlight on during a drag, even after the pointer has left the track and
  // OnMouseLeave has cleared it.
  SetThumbHovered(true);
  bar->SetScrollPosition(PositionAt(AxisOf(x, y), Geometry()));
  return true;
}

void TScrollBarButton::Draw(TSurface& surface) {
  TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TThumbGeometry geometry = Geometry();
  const TRect rect = SpanRect(geometry.mStart, geometry.mLength);
  if (IsHorizontal()) {
    skin->DrawHorizontalScrollThumb(surface, rect, IsThumbHovered());
  } else {
    skin->DrawVerticalScrollThumb(surface, rect, IsThumbHovered());
  }
}

void TScrollBarButton::UpdateCursorAt(int32_t, int32_t) { SetCursor(TCursor::kDefaultCursor); }

// ---- TZoomableScrollBarButton

TZoomableScrollBarButton::TZoomableScrollBarButton(TZoomableScrollBar* bar)
    : TScrollBarButtonBase(bar), mZoomableBar(bar) {}

int32_t TZoomableScrollBarButton::CapLength(int32_t thumbLength) {
  // Thumbs up to 144 pixels get 12 pixel caps, and one of 240 gets 20. At the minimum thumb length
  // of 40, the two caps leave 16 pixels for the middle.
  return std::max(RoundHalfAway(double(thumbLength) / 12.0), 12);
}

void TZoomableScrollBarButton::UpdateCursorAt(int32_t x, int32_t y) {
  if (!IsEnabled()) {
    SetCursor(TCursor::kDefaultCursor);
    return;
  }
  // During a press the cursor stays as it is, even when the pointer slides off the cap being
  // dragged.
  if (HoldsMouseCapture(this)) return;
  const TThumbGeometry geometry = Geometry();
  const int32_t cap = CapLength(geometry.mLength);
  const int32_t along = AxisOf(x, y);
  const bool onCap =
      IsOnThumb(x, y, geometry) &&
      (along < geometry.mStart + cap || along >= geometry.mStart + geometry.mLength - cap);
  if (!onCap) {
    SetCursor(TCursor::kDefaultCursor);
  } else {
    SetCursor(IsHorizontal() ? kZoomHorizontalCursor : kZoomVerticalCursor);
  }
}

bool TZoomableScrollBarButton::OnMouseMove(int32_t x, int32_t y, int32_t) {
  UpdateCursorAt(x, y);
  return false;
}

void TZoomableScrollBarButton::OnCaptureEnded(int32_t x, int32_t y, int32_t flags) {
  TScrollBarButtonBase::OnCaptureEnded(x, y, flags);
  // The next drag picks its mode only when it finds none set, so leaving the old one would make it
  // drag the same part again.
  mDragMode = kZoomDragNone;
  UpdateCursorAt(x, y);
}

bool TZoomableScrollBarButton::OnMouseDoubleClick(int32_t x, int32_t y, int32_t) {
  TScrollBarBase* bar = Bar();
  // A double click beside the thumb is reported as handled but changes nothing.
  if (!bar || !IsOnThumb(x, y, Geometry())) return true;
  const TPtr<TView> keep(this);
  TZoomableScrollBar* zoomable = mZoomableBar.Get();
  if (zoomable && zoomable->DoubleClickHandler().IsSet()) {
    zoomable->DoubleClickHandler()();
  } else if (bar->PageSize() != bar->Range()) {
    // The position goes to 0 first, so it already suits a page as large as the range. In the range
    // form, page 50 and range 200 give factor 4, and the range shrinks to 50.
    bar->SetScrollPosition(0);
    bar->SetPageSize(bar->Range());
  }
  // The thumb left the press behind; dragged on, it would jump back.
  if (IsDragging()) RebasePress(AxisOf(x, y));
  return true;
}

bool TZoomableScrollBarButton::OnMouseDrag(int32_t x, int32_t y, int32_t) {
  TScrollBarBase* bar = Bar();
  if (!IsDragging() || !bar) return false;
  const TPtr<TView> keep(this);
  SetThumbHovered(true);
  const TThumbGeometry geometry = Geometry();
  // The part being dragged is chosen once, on the first step, from the press point and not the
  // present pointer. The thumb has not been changed by this drag yet, so the press can still be
  // matched to the part it hit; later steps keep the mode.
  if (mDragMode == kZoomDragNone) {
    const int32_t cap = CapLength(geometry.mLength);
    const int32_t press = AxisOf(CapturePoint().mX, CapturePoint().mY);
    mDragMode = kZoomDragMiddle;
    if (press >= geometry.mStart && press < geometry.mStart + cap) {
      mDragMode = kZoomDragStartCap;
    } else if (press >= geometry.mStart + geometry.mLength - cap &&
               press < geometry.mStart + geometry.mLength) {
      mDragMode = kZoomDragEndCap;
    }
  }
  const int32_t coordinate = AxisOf(x, y);
  switch (mDragMode) {
    case kZoomDragStartCap: DragStartCap(coordinate, geometry); break;
    case kZoomDragEndCap: DragEndCap(coordinate, geometry); break;
    default: bar->SetScrollPosition(PositionAt(coordinate, geometry)); break;
  }
  return true;
}

// Keeps the page's start and moves its end to the pointer, adding back the distance between press
// and thumb end, up to one cap. At 5 units per pixel, with the thumb from 0 to 100 and a press at
// 95, dragging to 115 gives (115 + 5) * 5 = 600 units.
void TZoomableScrollBarButton::DragEndCap(int32_t coordinate, const TThumbGeometry& geometry) {
  TScrollBarBase* bar = Bar();
  const int32_t cap = CapLength(geometry.mLength);
  const int32_t range = bar->Range();
  const int32_t page = RoundHalfAway(
      double(coordinate + std::min(EndOffset(), cap) - geometry.mUnclampedStart) * geometry.mScale);
  // The page ends at the range's end at the latest: from position 700 of 1000 it can grow to 300.
  // The lower bound of 1 keeps the zoom factor above 0.
  const int32_t clamped = std::clamp(page, 1, std::max(range - bar->ScrollPosition(), 1));
  if (clamped != bar->PageSize()) bar->SetPageSize(clamped);
}

// Moves the page's start while its end stays put. With range 1000, position 300 and page 400 the
// end is 700; dragging the edge to unit 400 gives a page of 300 and a position of 400.
void TZoomableScrollBarButton::DragStartCap(int32_t coordinate, const TThumbGeometry& geometry) {
  TScrollBarBase* bar = Bar();
  const int32_t cap = CapLength(geometry.mLength);
  const int32_t range = bar->Range();
  const int32_t page = bar->PageSize();
  const int32_t position = bar->ScrollPosition();
  const bool atEnd = position + page >= range;
  const int32_t edge = coordinate - std::min(PressOffset(), cap);
  const int32_t start = RoundHalfAway(double(edge - geometry.mTrackStart) * geometry.mScale);
  const int32_t newPage = std::clamp(position + page - std::max(start, 0), 1, std::max(range, 1));
  if (newPage < page) {
    // When shrinking, the page goes first, because the position is clamped to range - page. From
    // position 600 and page 400 of 1000, a start of 700 would otherwise be held at 600.
    bar->SetPageSize(newPage);
    const int32_t newRange = bar->Range();
    if (newRange != range || bar->PageSize() != page) {
      // In the range form the write above changed the range, so a pixel now stands for a different
      // number of units and the target is computed again.
      const double scale = Geometry().mScale;
      const int32_t target = RoundHalfAway(double(edge - geometry.mTrackStart) * scale);
      bar->SetScrollPosition(std::min(std::max(target, 0), std::max(newRange - newPage, 0)));
    }
  } else if (newPage > page) {
    // When growing, the position goes first. From position 600 and page 400 of 1000, writing a
    // page of 500 first would briefly reach to 1100.
    bar->SetScrollPosition(std::min(std::max(start, 0), std::max(range - newPage, 0)));
    bar->SetPageSize(newPage);
    // If neither number took the change, the start moved for nothing and is put back.
    if (bar->Range() == range && bar->PageSize() == page) bar->SetScrollPosition(position);
  }
  // A page that touched the range's end before the step is set against it again, which removes any
  // gap left by rounding or rescaling.
  if (atEnd) bar->SetScrollPosition(bar->Range() - bar->PageSize());
}

void TZoomableScrollBarButton::Draw(TSurface& surface) {
  TSkin* skin = TSkin::Instance();
  if (!skin) return;
  const TThumbGeometry geometry = Geometry();
  const int32_t cap = CapLength(geometry.mLength);
  const int32_t middle = geometry.mLength - 2 * cap;
  const bool hovered = IsThumbHovered();
  // The body reaches 2 pixels under each cap and is drawn before them. A 120 pixel thumb has 12
  // pixel caps and a middle of 96, so its body starts at 10 and is 100 long.
  const TRect body = SpanRect(geometry.mStart + cap - 2, middle + 4);
  const TRect startCap = SpanRect(geometry.mStart, cap);
  const TRect endCap = SpanRect(geometry.mStart + cap + middle, cap);
  if (IsHorizontal()) {
    skin->DrawHorizontalScrollThumb(surface, body, hovered);
    skin->DrawHorizontalScrollThumbCap(surface, startCap, hovered);
    skin->DrawHorizontalScrollThumbCap(surface, endCap, hovered);
  } else {
    skin->DrawVerticalScrollThumb(surface, body, hovered);
    skin->DrawVerticalScrollThumbCap(surface, startCap, hovered);
    skin->DrawVerticalScrollThumbCap(surface, endCap, hovered);
  }
}

}  // namespace velmora
