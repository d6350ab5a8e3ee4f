#pragma once

#include "gui/platform/surface/Geometry.h"

namespace velmora {

class TWindow;

// The native side of a TWindow: the platform layer makes one for every
// window and turns the native window's messages into the window's events
// and notifications. When the native window goes away by itself, the
// platform window calls TWindow::NativeWindowDestroyed.
class TWindowImpl {
 public:
  virtual ~TWindowImpl() = default;

  // The native window exists.
  virtual bool HasHandle() const = 0;
  // The native window's id for the drawing device (an X Window id); null
  // where there is none.
  virtual void* NativeHandle() const { return nullptr; }
  // Shown with a client area and not minimised.
  virtual bool IsVisible() const = 0;
  // The keyboard focus is in the window, or in the host window it is glued
  // into.
  virtual bool HasSystemFocus() const = 0;
  // The window runs its modal loop.
  virtual bool IsModal() const = 0;
  virtual void Show(bool maximized, bool activate) = 0;
  // Ends a modal run.
  virtual void Hide() = 0;
  // Destroys the native window without calling back.
  virtual void DestroyNativeWindow() = 0;
  // The main window goes to its icon, any other window hides.
  virtual void Minimize() {}
  // Text input through the input method follows TWindow::WantsImeDisabled.
  virtual void UpdateImeState() {}
  // Runs the window's frames and messages until it is hidden, destroyed or
  // a quit is asked; a platform without a loop returns at once.
  virtual void RunModalLoop() {}

  virtual TSurfaceSize ClientSize() const = 0;
  virtual void SetClientSize(const TSurfaceSize& size) = 0;
  // Moves and sizes the window so that its client area covers the screen
  // rectangle.
  virtual void SetClientRect(const TRect& screenRect) = 0;
  virtual void CenterOnParent() = 0;
  virtual void CenterOnScreen() = 0;

  // ---- state, frame and style; a platform window without them answers as
  // a plain resizable window with the system's frame at the screen's corner.
  virtual bool HasBeenShown() const { return IsVisible(); }
  virtual bool IsResizable() const { return true; }
  virtual void SetResizable(bool /*resizable*/) {}
  virtual bool HasSystemFrame() const { return true; }
  virtual void SetHasSystemFrame(bool /*hasFrame*/) {}
  virtual bool IsCloseEnabled() const { return true; }
  virtual void SetCloseEnabled(bool /*enabled*/) {}
  virtual float Alpha() const { return 1.0f; }
  virtual void SetAlpha(float /*alpha*/) {}
  // The window's title or subtitle changed: the native text follows.
  virtual void UpdateTitleText() {}
  virtual bool IsMaximized() const { return false; }
  virtual bool IsMinimized() const { return false; }
  virtual void Maximize() {}
  virtual void Restore() {}
  virtual TPoint ClientPosition() const { return TPoint{}; }
  virtual void SetClientPosition(const TPoint& /*position*/) {}
  virtual TPoint FramePosition() const { return ClientPosition(); }
  virtual TSurfaceSize FrameSize() const { return ClientSize(); }
  virtual void MoveFrameTo(const TPoint& position) { SetClientPosition(position); }
  virtual TSurfaceSize MinimumClientSize() const { return TSurfaceSize{}; }
  virtual void SetMinimumClientSize(const TSurfaceSize& /*size*/) {}
  // Full screen covers a monitor without a frame.
  virtual bool IsFullscreenStyle() const { return false; }
  virtual void EnterFullscreenStyle(const TRect& screenRect) { SetClientRect(screenRect); }
  virtual void LeaveFullscreenStyle(const TSurfaceSize& clientSize) { SetClientSize(clientSize); }
};

// The platform layer's maker of native windows, called at the end of every
// window's construction. It may throw; without one, windows have no native
// window.
using TWindowImplCreator = TWindowImpl* (*)(TWindow& window);
void SetWindowImplCreator(TWindowImplCreator creator);
TWindowImplCreator WindowImplCreator();

// The window holding the native mouse capture, else the deepest toolkit
// window under the pointer, else null; the platform layer installs the
// finder (none: null).
using TWindowUnderMouseFinder = TWindow* (*)();
void SetWindowUnderMouseFinder(TWindowUnderMouseFinder finder);
TWindow* WindowUnderMouse();

}  // namespace velmora
