#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/FocusRootView.h"

namespace velmora {

class TViewWindow;
class TWindow;

// The root view of a view window: collects the dirty rectangles of its tree
// and paints them, keeps the window's focused focus root (and the one
// before), routes keys to the key bindings and the focused root, and closes
// the window's transient windows on a click outside them. GUI role.
class TMainFrameView : public TFocusRootView {
 public:
  TMainFrameView();
  ~TMainFrameView() override;

  bool IsMainFrameView() const override { return true; }
  bool WantsMouseCapture(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseDown(int32_t x, int32_t y, int32_t flags) override;
  bool OnMouseUp(int32_t x, int32_t y, int32_t flags) override;
  bool OnKeyboardEvent(const TKeyboardKey& key, int32_t released, bool repeat) override;

  virtual void OnAttachedToWindow() {}
  virtual void OnDetachedFromWindow(TMainFrameView* /*replacing*/) {}
  virtual TFocusRootView* DefaultFocusView() { return this; }
  // The root that takes the focus a released root's predecessor cannot.
  virtual TFocusRootView* DefaultFocusRoot() { return this; }
  // Focus roots in tab order; none here.
  virtual void TabOrder(TList<TFocusRootView*>& /*roots*/) {}
  virtual void OnWindowFocusLost() {}
  virtual void OnWindowFocusGained() {}
  virtual void OnHardwareDevicesChanged() {}
  virtual void OnEnterMenuLoop() {}
  virtual void OnAppActivated() {}
  virtual void OnAppDeactivated() {}

  void AttachToWindow(TViewWindow* window);
  void DetachFromWindow(TMainFrameView* replacing);
  TViewWindow* Window() const { return mWindow.Get(); }

  TFocusRootView* FocusedView() const { return mFocusedView.Get(); }
  void SetFocusedView(TFocusRootView* view) { mFocusedView = view; }
  bool HasFocusedView() const { return FocusedView() != nullptr; }
  TFocusRootView* PreviousFocusRoot() const { return mPreviousFocusRoot.Get(); }
  void SetPreviousFocusRoot(TFocusRootView* view) { mPreviousFocusRoot = view; }

  // Absolute; rectangles inside one already listed are dropped.
  void AddDirtyRect(const TRect& rect);
  const TList<TRect>& DirtyRects() const { return mDirtyRects; }
  const TRect& CurrentPaintRect() const { return mCurrentPaintRect; }
  // Paints the dirty rectangles (largest first, contained ones dropped),
  // dims them behind a modal dialog, and answers them.
  void DrawDirtyRects(TList<TRect>& painted, TSurface& surface);

  // Along the shown roots of the tab order, wrapping; the first (the
  // last) when none of them has the focus.
  void FocusNextFocusRoot();
  void FocusPreviousFocusRoot();

  // From the view window.
  void WindowFocusLost(TWindow* receiving);
  void WindowFocusGained();
  void EnterMenuLoop();
  void AppDeactivated();

 private:
  void DestroyTransientWindows();

  TList<TRect> mDirtyRects;
  TRect mCurrentPaintRect;
  TWeakPtr<TViewWindow> mWindow;
  TWeakPtr<TFocusRootView> mFocusedView;
  TWeakPtr<TFocusRootView> mPreviousFocusRoot;
  TList<TWeakPtr<TWindow>> mTransientWindows;
};

// ---- the targets of key commands

// The frame key commands act in: the active view window's, else the
// application's main window's; null when neither has one.
TMainFrameView* KeyCommandFrame();

// Which of nested matching views under a point a search answers.
enum class TViewUnderPoint { kOutermost, kInnermost };
using TViewMatch = bool (*)(const TView* view);
// The matching view under the point, depth first from the root: children
// from the last to the first, each one that contains the point searched
// the same way; a matching view that contains the point answers before
// its children in the outermost form, after them in the innermost one.
// Null when none matches.
TView* FindViewUnderPoint(TView* root, const TPoint& point, TViewUnderPoint form,
                          TViewMatch matches);
// The focused view when it matches and no menu entry runs; else the
// matching view under the frame's last press point. Null without a frame.
TView* KeyCommandTarget(TMainFrameView* frame, TViewUnderPoint form, TViewMatch matches);

template <typename T>
bool IsViewOf(const TView* view) {
  return dynamic_cast<const T*>(view) != nullptr;
}
// KeyCommandTarget in KeyCommandFrame for views of the class.
template <typename T>
T* KeyCommandTargetOf(TViewUnderPoint form) {
  return static_cast<T*>(KeyCommandTarget(KeyCommandFrame(), form, &IsViewOf<T>));
}

}  // namespace velmora
