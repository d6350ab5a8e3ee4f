#pragma once

#include <cstdint>

#include "foundation/threads/MemberCallback.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/ScrollBar.h"
#include "gui/views/View.h"

namespace velmora {

class TScrollableContentView;
class TScrollerContentClipperView;

enum TScrollBarKind : int32_t { kPlainScrollBar = 0, kZoomableScrollBar = 1 };
enum TScrollBarVisibility : int32_t {
  kScrollBarWhenNeeded = 0,
  kScrollBarAlways = 1,
  kScrollBarNone = 2
};
// What zooming a scroller's axis changes.
enum TScrollZoomMode : int32_t { kZoomContentSize = 0, kZoomVisibleSize = 1 };

// The frame that shows a part of a larger content view: up to two scroll
// bars bound to its offsets, a clipper whose rectangle is the visible area,
// a corner between the bars, and the content. It snaps offsets to the
// scroll step, turns the wheel into scrolling and keeps the zoom of its
// zoomable axes when it is resized. GUI role.
class TScrollerView : public TView {
 public:
  static constexpr int32_t kBarThickness = 16;

  TScrollerView(TScrollBarKind horizontalKind, TScrollBarVisibility horizontalVisibility,
                TScrollBarKind verticalKind, TScrollBarVisibility verticalVisibility);
  ~TScrollerView() override;

  // ---- offsets, visible and content sizes: the bars are bound to these
  // Clamped, not snapped.
  virtual int32_t HorizontalOffset() const { return mHorizontalOffset; }
  // Clamps and stores the offset and moves the content to it snapped to
  // the step, sliding when smooth.
  virtual void SetHorizontalOffset(int32_t offset, bool smooth);
  virtual int32_t VisibleWidth() const;
  // Called by a page-zooming bar; the scroller itself changes nothing.
  virtual void SetVisibleWidth(int32_t /*width*/) {}
  virtual int32_t ContentWidth() const;
  // Never below the visible width nor above the content's maximum.
  virtual void SetContentWidth(int32_t width);
  virtual void ResetHorizontalZoom();
  virtual int32_t VerticalOffset() const { return mVerticalOffset; }
  virtual void SetVerticalOffset(int32_t offset, bool smooth);
  virtual int32_t VisibleHeight() const;
  virtual void SetVisibleHeight(int32_t /*height*/) {}
  virtual int32_t ContentHeight() const;
  virtual void SetContentHeight(int32_t height);
  virtual void ResetVerticalZoom();
  // The nearest multiple of the step (halves up); one that does not lie
  // half a step before the end goes to the end.
  virtual int32_t SnapOffset(int32_t offset, int32_t step, int32_t content, int32_t visible) const;
  using TView::OnVisibleRectChanged;
  // After the visible area changed, with its new absolute rectangle.
  virtual void OnVisibleRectChanged(const TRect& /*rect*/) {}

  void SetHorizontalOffsetDefault(int32_t offset) { SetHorizontalOffset(offset, false); }
  void SetVerticalOffsetDefault(int32_t offset) { SetVerticalOffset(offset, false); }

  // ---- content and parts
  void SetContentView(const TPtr<TScrollableContentView>& content);
  TScrollableContentView* ContentView() const { return mpContent.Get(); }
  TScrollerContentClipperView* Clipper() const { return mpClipper.Get(); }
  TBackgroundView* Corner() const { return mpCorner.Get(); }
  TScrollBarBase* HorizontalBar() const { return mpHorizontalBar.Get(); }
  TScrollBarBase* VerticalBar() const { return mpVerticalBar.Get(); }
  // The clipper's absolute rectangle; empty while it has no size.
  TRect ClipperRect() const;

  // ---- settings
  TPoint ScrollStep() const { return mScrollStep; }
  // A twentieth of the length, at least 1: the step of the wheel where no
  // step was set.
  static int32_t DefaultStep(int32_t length);
  // Also the bars' steps; (1, 1) lets the bars step by a twentieth of the
  // scroller.
  void SetScrollStep(int32_t x, int32_t y);
  bool IsWheelScrolling() const { return mWheelScrolling; }
  void SetWheelScrolling(bool scrolling) { mWheelScrolling = scrolling; }
  // The style of the clipper's background.
  void SetClipperDrawMode(int32_t style);
  // Called after the visible area changed; an empty slot removes it.
  void SetScrollHandler(const TCallbackSlot<>& handler) { mVisibleAreaHandler = handler; }
  // Replaces the horizontal bar by a zoomable one of the mode's form.
  void SetHorizontalBarMode(TScrollZoomMode mode);
  TScrollZoomMode HorizontalZoomMode() const { return mHorizontalZoomMode; }

  // ---- state
  bool IsHorizontalBarActive() const;
  bool IsVerticalBarActive() const;
  TScrollBarKind HorizontalBarKind() const { return mHorizontalBarKind; }
  TScrollBarKind VerticalBarKind() const { return mVerticalBarKind; }
  bool IsHorizontalThumbDragging() const;

  // ---- view overrides
  bool OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelLeft(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseWheelRight(int32_t x, int32_t y, int32_t flags) override;
  void OnResized() override;
  void OnChildResized(TView* child) override;
  void OnChildMoved(TView* child) override;

 protected:
  // The bars hear of offsets and sizes the scroller changed.
  void PollBars();

 private:
  TPtr<TScrollBarBase> MakeBar(TScrollBarOrientation orientation, TScrollBarKind kind,
                               TScrollZoomMode mode);
  void AdoptBar(const TPtr<TScrollBarBase>& bar, TScrollBarVisibility visibility);
  void LayoutClipper();
  void LayoutBars();
  void UpdateBarSteps();
  void OnBarVisibilityChanged();
  void NotifyVisibleRectChange(const TRect& before);
  // Whether a scroller inside this one under the point takes the wheel.
  bool InnerScrollerOwnsWheel(int32_t x, int32_t y);
  bool WheelScroll(bool vertical, int32_t direction);
  void ZoomWithSize(bool horizontal, double factor);
  // The offset setters and the content size setters of both axes.
  void MoveContent(bool horizontal, int32_t offset, bool smooth);
  void ResizeContent(bool horizontal, int32_t length);

  TPtr<TScrollerContentClipperView> mpClipper;
  TPtr<TScrollableContentView> mpContent;
  TPtr<TBackgroundView> mpCorner;
  TPtr<TScrollBarBase> mpHorizontalBar;
  TPtr<TScrollBarBase> mpVerticalBar;
  TScrollBarKind mHorizontalBarKind;
  TScrollBarVisibility mHorizontalBarVisibility;
  TScrollZoomMode mHorizontalZoomMode = kZoomContentSize;
  TScrollBarKind mVerticalBarKind;
  TScrollBarVisibility mVerticalBarVisibility;
  TScrollZoomMode mVerticalZoomMode = kZoomContentSize;
  int32_t mHorizontalOffset = 0;
  int32_t mVerticalOffset = 0;
  TSurfaceSize mLastSize{-1, -1};
  TCallbackSlot<> mVisibleAreaHandler;
  bool mWheelScrolling = true;
  TPoint mScrollStep{1, 1};
};

// The visible area of a scroller: its only child is the content, whose
// size and position changes it passes up to the scroller.
class TScrollerContentClipperView : public TView {
 public:
  explicit TScrollerContentClipperView(TScrollerView* scroller);

  TBackgroundView* Background() const { return mpBackground.Get(); }

  void Draw(TSurface& surface) override;
  bool IsOpaqueInRect(const TRect& rect) const override;
  void OnChildResized(TView* child) override;
  void OnChildMoved(TView* child) override;

 private:
  // Drawn into the clipper, never a child.
  TPtr<TBackgroundView> mpBackground;
  TWeakPtr<TScrollerView> mScroller;
};

}  // namespace velmora
