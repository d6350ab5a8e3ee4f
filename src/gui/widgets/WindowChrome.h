#pragma once

#include <cstdint>

#include "foundation/threads/WeakPtr.h"
#include "gui/platform/windows/Window.h"
#include "gui/views/View.h"

namespace velmora {

class TBackgroundView;
class TButton;
class TRecolorableBitmapView;

// The own frame of a window shown without the system frame. Each piece
// holds its window weakly: once the window died the piece does nothing.
// GUI role.

// An invisible view that moves its window while dragged and maximises or
// restores it on a double click.
class TWindowDragBar : public TView {
 public:
  explicit TWindowDragBar(TWindow* window);

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDoubleClick(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;

 private:
  TWeakPtr<TWindow> mWindow;
  TPoint mPressOffset;
};

enum TWindowCaptionButton : int32_t {
  kCaptionCloseButton = 1,
  kCaptionMaximizeButton = 2,
  kCaptionMinimizeButton = 4,
};

// The title bar: the title on a background, a drag bar and the requested
// buttons at the right end. Follows the window's focus, title and subtitle.
class TWindowCaption : public TView {
 public:
  // buttons: a mask of TWindowCaptionButton.
  TWindowCaption(TWindow* window, int32_t buttons);
  ~TWindowCaption() override;

  void OnResized() override;

  TBackgroundView* Background() const { return mpBackground.Get(); }
  TWindowDragBar* DragBar() const { return mpDragBar.Get(); }
  TButton* CloseButton() const { return mpCloseButton.Get(); }
  TButton* MaximizeButton() const { return mpMaximizeButton.Get(); }
  TButton* MinimizeButton() const { return mpMinimizeButton.Get(); }

 private:
  void OnFocusChanged(TObservable* sender, TNotificationKind kind);
  void OnTitleChanged(TObservable* sender, TNotificationKind kind);
  void UpdateStyle();
  void UpdateTitle();
  void UpdateMaximizeImage();
  void Minimize();
  void ToggleMaximized();

  TWeakPtr<TWindow> mWindow;
  TPtr<TBackgroundView> mpBackground;
  TPtr<TWindowDragBar> mpDragBar;
  TPtr<TButton> mpMinimizeButton;
  TPtr<TButton> mpMaximizeButton;
  TPtr<TButton> mpCloseButton;
  int32_t mButtons;
  bool mShowsRestore = false;
};

enum TResizeZone : int32_t {
  kResizeZoneNone = -1,
  kResizeZoneTop = 0,
  kResizeZoneTopRight = 1,
  kResizeZoneRight = 2,
  kResizeZoneBottomRight = 3,
  kResizeZoneBottom = 4,
  kResizeZoneBottomLeft = 5,
  kResizeZoneLeft = 6,
  kResizeZoneTopLeft = 7,
};

// A frame around the window's view tree that resizes the window from any
// edge or corner. Only the frame's zones hit: the inside lets events pass
// to the views below.
class TWindowResizeBorder : public TView {
 public:
  explicit TWindowResizeBorder(TWindow* window);

  // (x, y) relative to the view.
  TResizeZone ZoneAt(int32_t x, int32_t y) const;

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseMove(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseEnter(int32_t x, int32_t y, int32_t flags) override;
  void OnMouseLeave(int32_t x, int32_t y, int32_t flags) override;
  bool ContainsPoint(int32_t x, int32_t y) const override;
  void Draw(TSurface& surface) override;

 private:
  // Absolute point.
  TResizeZone ZoneAtAbsolute(int32_t x, int32_t y) const;
  void ShowZoneCursor(int32_t x, int32_t y);

  TWeakPtr<TWindow> mWindow;
  int32_t mEdgeDistanceX = 0;
  int32_t mEdgeDistanceY = 0;
  TResizeZone mPressZone = kResizeZoneNone;
  TRect mPressRect;
};

// A grip in the bottom-right corner that resizes the window, its top-left
// corner staying in place.
class TWindowResizeCorner : public TView {
 public:
  explicit TWindowResizeCorner(TWindow* window);

  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  void OnCaptureStarted(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDrag(int32_t x, int32_t y, int32_t flags) override;
  void OnSkinChanged() override;

 private:
  TWeakPtr<TWindow> mWindow;
  TPoint mLastCursor;
  TPtr<TRecolorableBitmapView> mpGrip;
};

}  // namespace velmora
