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

}  // namespace velmora
