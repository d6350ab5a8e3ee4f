#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/threads/MemberCallback.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Control.h"
#include "gui/views/LinkedViewValue.h"

namespace velmora {

enum TScrollBarOrientation : int32_t { kScrollBarVertical = 0, kScrollBarHorizontal = 1 };

class TScrollBarButtonBase;

// Where the thumb of a track stands, along the bar's axis in absolute
// coordinates: the drawn thumb (start, length), the one before the minimum
// length was applied, and the range units one pixel stands for.
struct TThumbGeometry {
  int32_t mTrackStart = 0;
  int32_t mTrackLength = 0;
  int32_t mStart = 0;
  int32_t mLength = 0;
  int32_t mUnclampedStart = 0;
  int32_t mUnclampedLength = 0;
  double mScale = 1.0;
};

// A bar that shows and changes an integer scroll position within a range
// of which a page is visible. It owns none of the numbers: linked values of
// another view hold them, the bar reads them and writes the position (and
// on a zoomable bar the page or the range) back through them. A link whose
// owner let it go reads 0 and is never written. GUI role.
class TScrollBarBase : public TControl {
 public:
  using TListener = TCallbackSlot<>;

  ~TScrollBarBase() override;

  // Named apart from the view's own position.
  int32_t ScrollPosition() const { return LinkValue(mPosition.Get()); }
  int32_t PageSize() const;
  int32_t Range() const;
  // Clamped into [0, max(range - page, 0)] and always written, so the
  // owner hears of it even when it stays.
  void SetScrollPosition(int32_t position);
  void ScrollBy(int32_t delta) { SetScrollPosition(ScrollPosition() + delta); }
  // Zooms: writes the page, or in the range-zoom form rescales the range
  // and the position so that the page covers more or less of it.
  void SetPageSize(int32_t page);

  int32_t StepSize() const { return mStepSize; }
  void SetStepSize(int32_t step) { mStepSize = step; }
  float PageFactor() const { return mPageFactor; }
  void SetPageFactor(float factor) { mPageFactor = factor; }
  bool AutoHide() const { return mAutoHide; }
  void SetAutoHide(bool autoHide);
  TScrollBarOrientation Orientation() const { return mOrientation; }
  void SetOrientation(TScrollBarOrientation orientation) { mOrientation = orientation; }
  // Hidden by auto-hide: the whole range fits the page.
  bool IsInactive() const { return mHidden; }
  // Called each time the auto-hide state flips.
  void AddVisibilityListener(const TListener& listener) { mVisibilityListeners.Append(listener); }
  bool IsThumbDragging() const;
  void UpdateVisibility();
  // Reads the links anew and passes on what changed: an owner that changed
  // the values itself calls it instead of waiting for the next paint pass.
  void PollLinks();

  TScrollBarButtonBase* ThumbTrack() const { return mpThumbTrack.Get(); }
  TBackgroundView* Background() const { return mpBackground.Get(); }
  TLinkedViewValue<int>* PositionLink() const { return mPosition.Get(); }
  TConstLinkedViewValue<int>* PageLink() const;
  TConstLinkedViewValue<int>* RangeLink() const;

  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  bool ContainsPoint(int32_t x, int32_t y) const override;
  void OnResized() override;
  void OnEnabledChanged() override;

 protected:
  explicit TScrollBarBase(int32_t backgroundStyle);

  // Exactly one form of the page and of the range is given; the others are
  // null.
  void BindLinks(TLinkedViewValue<int>* position, TConstLinkedViewValue<int>* constPage,
                 TLinkedViewValue<int>* page, TConstLinkedViewValue<int>* constRange,
                 TLinkedViewValue<int>* range);
  void SetThumbTrack(const TPtr<TScrollBarButtonBase>& track);

 private:
  static int32_t LinkValue(const TConstLinkedViewValue<int>* link) {
    return link ? link->Value() : 0;
  }
  void ObserveLink(TObservable* link);
  void OnLinkChanged(TObservable* sender, TNotificationKind kind);

  TWeakPtr<TLinkedViewValue<int>> mPosition;
  TWeakPtr<TConstLinkedViewValue<int>> mConstPage;
  TWeakPtr<TLinkedViewValue<int>> mPage;
  TWeakPtr<TConstLinkedViewValue<int>> mConstRange;
  TWeakPtr<TLinkedViewValue<int>> mRange;
  TScrollBarOrientation mOrientation = kScrollBarHorizontal;
  bool mAutoHide = false;
  bool mHidden = false;
  TList<TListener> mVisibilityListeners;
  int32_t mStepSize = 1;
  float mPageFactor = 1.0f;
  TPtr<TBackgroundView> mpBackground;
  TPtr<TScrollBarButtonBase> mpThumbTrack;
};

// A plain bar: the thumb is dragged, the track pages on a click.
class TScrollBar : public TScrollBarBase {
 public:
  // 60 x 18 (horizontal) or 18 x 60 (vertical).
  TScrollBar(TLinkedViewValue<int>* position, TConstLinkedViewValue<int>* page,
             TConstLinkedViewValue<int>* range, TScrollBarOrientation orientation,
             int32_t backgroundStyle);
};

// A bar whose thumb has two end caps: dragging a cap zooms, the middle
// moves, a double click on the thumb shows everything.
class TZoomableScrollBar : public TScrollBarBase {
 public:
  // Page zoom: zooming writes the page. Horizontal, background style 0.
  TZoomableScrollBar(TLinkedViewValue<int>* position, TLinkedViewValue<int>* page,
                     TConstLinkedViewValue<int>* range);
  // Range zoom: zooming rescales the range. Background style 1.
  TZoomableScrollBar(TLinkedViewValue<int>* position, TConstLinkedViewValue<int>* page,
                     TLinkedViewValue<int>* range, TScrollBarOrientation orientation);

  // Replaces what a double click on the thumb does; an empty handler shows
  // everything.
  void SetDoubleClickHandler(const TListener& handler) { mDoubleClickHandler = handler; }
  const TListener& DoubleClickHandler() const { return mDoubleClickHandler; }

 private:
  TListener mDoubleClickHandler;
};

// The thumb and its track, covering the whole bar.
class TScrollBarButtonBase : public TControl {
 public:
  explicit TScrollBarButtonBase(TScrollBarBase* bar);

  TScrollBarBase* Bar() const { return mBar.Get(); }
  bool IsThumbHovered() const { return mThumbHovered; }
  bool IsDragging() const { return mDragging; }
  // The thumb's place now; a track without a bar answers the whole track.
  TThumbGeometry Geometry() const;

  virtual int32_t MinimumThumbLength() const = 0;
  virtual void UpdateCursorAt(int32_t x, int32_t y) = 0;

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;

 protected:
  // The coordinate along the bar's axis.
  int32_t AxisOf(int32_t x, int32_t y) const;
  bool IsHorizontal() const;
  void SetThumbHovered(bool hovered);
  // Inside the thumb along the axis and inside the track across it.
  bool IsOnThumb(int32_t x, int32_t y, const TThumbGeometry& geometry) const;
  // The thumb's rectangle for a span along the axis.
  TRect SpanRect(int32_t start, int32_t length) const;
  // The position for the thumb's start at the coordinate less the press
  // offset.
  int32_t PositionAt(int32_t coordinate, const TThumbGeometry& geometry) const;
  int32_t PressOffset() const { return mPressOffset; }
  // The thumb moved under a held press: drags go on from where it is now.
  void RebasePress(int32_t coordinate);
  int32_t EndOffset() const { return mEndOffset; }

 private:
  bool mThumbHovered = false;
  bool mDragging = false;
  int32_t mPressOffset = 0;
  int32_t mEndOffset = 0;
  TWeakPtr<TScrollBarBase> mBar;
};

class TScrollBarButton : public TScrollBarButtonBase {
 public:
  explicit TScrollBarButton(TScrollBar* bar);

  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  int32_t MinimumThumbLength() const override { return 12; }
  void UpdateCursorAt(int32_t x, int32_t y) override;

 private:
  TWeakPtr<TScrollBar> mScrollBar;
};

enum TZoomDragMode : int32_t {
  kZoomDragNone = -1,
  kZoomDragStartCap = 0,
  kZoomDragMiddle = 1,
  kZoomDragEndCap = 2
};

class TZoomableScrollBarButton : public TScrollBarButtonBase {
 public:
  static constexpr int32_t kZoomVerticalCursor = 22;
  static constexpr int32_t kZoomHorizontalCursor = 23;

  explicit TZoomableScrollBarButton(TZoomableScrollBar* bar);

  // Each cap: a twelfth of the thumb, at least 12 pixels.
  static int32_t CapLength(int32_t thumbLength);
  TZoomDragMode DragMode() const { return mDragMode; }

  void OnCaptureEnded(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void Draw(TSurface& surface) override;
  int32_t MinimumThumbLength() const override { return 40; }
  void UpdateCursorAt(int32_t x, int32_t y) override;

 private:
  void DragEndCap(int32_t coordinate, const TThumbGeometry& geometry);
  void DragStartCap(int32_t coordinate, const TThumbGeometry& geometry);

  TZoomDragMode mDragMode = kZoomDragNone;
  TWeakPtr<TZoomableScrollBar> mZoomableBar;
};

}  // namespace velmora
